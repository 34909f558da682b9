/*
 * Splits and rebuilds backslash paths purely as text. NameStart finds where the file name begins,
 * just after the last backslash or colon, and the extraction functions build on it.
 * ShortExpandFileName is the only one that consults the current directory;
 * RemoveTrailingBackslashNotRoot uses it to measure relative paths.
 */
#include "store/path_helpers.h"

#include <filesystem>

namespace store {
namespace {

// "C:\DIR\A.TXT" gives 7, "C:A" gives 2, and a bare name gives 0.
std::size_t NameStart(std::string_view path) {
    const auto slash = path.find_last_of("\\:");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string Cut(std::string_view s, std::size_t bound) { return std::string(s.substr(0, bound)); }

}  // namespace

std::string AddTrailingBackslash(std::string_view path, std::size_t bound) {
    std::string out(path);
    // The backslash is added only while the length is below `bound`, so a path already at the
    // bound stays without one.
    if (out.empty() || out.back() != '\\') {
        if (out.size() < bound) out += '\\';
    }
    return out;
}

std::string RemoveTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}

std::string RemoveTrailingBackslashNotRoot(std::string_view path) {
    // An expanded length of 3 or less, such as "C:\", keeps its root backslash; the expansion is
    // only for measuring, and the path returned is the one given.
    if (ShortExpandFileName(path).size() <= 3) return std::string(path);
    return RemoveTrailingBackslash(path);
}

std::string StripDriveAndRoot(std::string_view path) {
    // The root is dropped only when the path itself begins with a backslash: "\DIR" gives "DIR",
    // "C:DIR" gives "DIR", and "C:\DIR" gives "\DIR".
    const bool startsWithBackslash = !path.empty() && path[0] == '\\';
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    if (startsWithBackslash) rest.remove_prefix(1);
    return std::string(rest);
}

std::string ExtractDirWithoutDrive(std::string_view path, bool keepDrive) {
    // The directory part keeps its trailing separator: "C:\DIR\A.TXT" gives "C:\DIR\", or "\DIR\"
    // without the drive.
    std::string_view dir = path.substr(0, NameStart(path));
    if (!keepDrive && dir.size() >= 2 && dir[1] == ':') dir.remove_prefix(2);
    return std::string(dir);
}

std::string ShortExpandFileName(std::string_view path) {
    // Already absolute in the store's sense: a drive path or a UNC path.
    if ((path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && path[0] == '\\' && path[1] == '\\'))
        return std::string(path);
    std::error_code ec;
    // If the current directory cannot be read, cwd is empty and the result is "\" followed by the
    // path.
    std::string cwd = std::filesystem::current_path(ec).string();
    for (char& c : cwd)
        if (c == '/') c = '\\';
    if (cwd.empty() || cwd.back() != '\\') cwd += '\\';
    return cwd + std::string(path);
}

std::string StripExtension(std::string_view name) {
    const auto dot = name.find('.');
    // The name is cut at the first dot, so "A.B.C" gives "A"; a name starting with a dot is kept
    // whole.
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string ExtractFileBaseName(std::string_view path) {
    std::string_view name = path.substr(NameStart(path));
    // Also cut at the first dot, but with no exception for a leading one, so ".X" gives an empty
    // base.
    return std::string(name.substr(0, name.find('.')));
}

std::string ExtractExtWithoutDot(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    // The extension runs from the first dot, at most 12 characters: "A.B.C" gives "B.C".
    return Cut(name.substr(dot + 1), 12);
}

std::string ShortExtractFileExt(std::string_view path) {
    std::string_view name = path.substr(NameStart(path));
    // Here the last dot counts and is kept, so "A.B.C" gives ".C"; together with the base above,
    // SplitFileName turns "A.B.C" into "A" and ".C".
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

SplitName SplitFileName(std::string_view path, std::size_t dirBound, std::size_t baseBound, std::size_t extBound) {
    const std::size_t start = NameStart(path);
    SplitName out;
    out.dir = Cut(path.substr(0, start), dirBound);
    out.base = Cut(ExtractFileBaseName(path), baseBound);
    out.ext = Cut(ShortExtractFileExt(path), extBound);
    return out;
}

}  // namespace store
