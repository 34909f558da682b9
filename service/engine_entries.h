#pragma once
// The service library's bond to the engine. The exports of the library forward to this table; the
// engine's service build fills it when it is linked into the library. Until it is filled the library
// holds no engine: the start answers kStartNotInstalled ("Program není korektně nainstalován."), and
// the tick, the message handler and the stop do nothing.
#include "service/entry_points.h"

namespace service {

// Installs the engine's four routines (a null pointer leaves that entry without an engine).
void SetEngineEntries(const EntryPoints& entries);
EntryPoints GetEngineEntries();
// The library's own exports as a table, for a host that links the library.
EntryPoints LibraryEntryPoints();

}  // namespace service
