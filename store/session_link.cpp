#include "store/session_link.h"

#include "outside/wmcore/session.h"
#include "store/debug_log.h"

namespace store {

void WriteTrace(std::string_view text) { WriteDebugLog(text); }

void SetErrorFileName(std::string_view storePath) { wmcore::wmSetErrorFileName(storePath); }

std::uint8_t SessionMailType() { return wmcore::wmGetMailType(); }
std::string SessionLaunchDir() { return wmcore::wmGetLaunchDir(); }
std::string SessionPostOfficeDir() { return wmcore::wmGetPostOfficeDir(); }
std::string SessionMailboxesDir() { return wmcore::wmGetMailboxesDir(); }
std::string SessionSystemDir() { return wmcore::wmGetSystemDir(); }
std::string SessionUserDir() { return wmcore::wmGetUserDir(); }

}  // namespace store
