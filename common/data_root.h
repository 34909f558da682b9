#pragma once
// The data root: the one folder under which every machine-wide place of the system lives (drive C:,
// the Windows directory, the registry hives, the services table, the event log, run-time sockets).
// $MAILVYX_ROOT, else ~/.local/share/mailvyx. It is read on every call so that tests can point it at a
// fresh folder.
#include <filesystem>

namespace common {

std::filesystem::path DataRoot();
// DataRoot()/sub, created with its parents when missing.
std::filesystem::path DataDir(const std::filesystem::path& sub);

}  // namespace common
