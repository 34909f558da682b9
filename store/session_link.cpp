/*
 * Passes trace, error-file name and directory questions through to the core, and builds directory
 * paths.
 */
#include "store/session_link.h"

#include "outside/wmcore/session.h"
#include "store/debug_log.h"

namespace store {

std::string WithSeparator(std::string_view dir) {
    std::string out(dir);
    // An empty directory stays empty. Otherwise the first character picks the separator: "/srv/po"
    // gives "/srv/po/" and "F:\MAIL" gives "F:\MAIL\".
    if (out.empty() || out.back() == '\\' || out.back() == '/') return out;
    out += out.front() == '/' ? '/' : '\\';
    return out;
}

std::string SubDir(std::string_view dir, std::string_view name) {
    return WithSeparator(WithSeparator(dir) + std::string(name));
}

void WriteTrace(std::string_view text) { WriteDebugLog(text); }

void SetErrorFileName(std::string_view storePath) { wmcore::wmSetErrorFileName(storePath); }

std::uint8_t SessionMailType() { return wmcore::wmGetMailType(); }
std::string SessionLaunchDir() { return wmcore::wmGetLaunchDir(); }
std::string SessionPostOfficeDir() { return wmcore::wmGetPostOfficeDir(); }
std::string SessionMailboxesDir() { return wmcore::wmGetMailboxesDir(); }
std::string SessionSystemDir() { return wmcore::wmGetSystemDir(); }
std::string SessionUserDir() { return wmcore::wmGetUserDir(); }

}  // namespace store
