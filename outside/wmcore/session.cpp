#include "outside/wmcore/session.h"

#include <mutex>

namespace wmcore {
namespace {

std::mutex gMu;
std::string gErrorFileName;

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string wmTranslatePath(std::string_view path) {
    std::string p = Trim(path);
    const auto slash = p.find('/');
    const auto colon = p.find(':');
    // SERVER/VOLUME:DIR - a NetWare path whose server name is longer than a drive letter.
    if (slash != std::string::npos && colon != std::string::npos && slash > 0 && slash < colon && colon > 1) {
        std::string unc = "\\\\" + p.substr(0, slash) + "\\" + p.substr(slash + 1, colon - slash - 1);
        std::string rest = p.substr(colon + 1);
        if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') unc += "\\";
        p = unc + rest;
    }
    // A POSIX path of this computer stays one.
    if (!p.empty() && p[0] == '/' && (p.size() < 2 || p[1] != '/')) return p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string wmNormalizeDir(std::string_view path) {
    std::string p = wmTranslatePath(path);
    if (p.empty()) return p;
    const char sep = (p[0] == '/') ? '/' : '\\';
    if (p.back() != '\\' && p.back() != '/') p += sep;
    return p;
}

void wmSetErrorFileName(std::string_view name) {
    std::lock_guard lock(gMu);
    gErrorFileName = std::string(name);
}

std::string LastErrorFileName() {
    std::lock_guard lock(gMu);
    return gErrorFileName;
}

}  // namespace wmcore
