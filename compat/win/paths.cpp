/*
 * Maps Windows paths onto this machine's files and back. Drive letters are folders under the data
 * root's "drives" folder. UNC shares and network drive letters are entries in shares.ini under its
 * "network" folder, and that file is read afresh on every lookup. ToNativePath splits a path,
 * resolves "." and "..", and walks the result so that existing names match case-insensitively;
 * ToWindowsPath reverses the mapping lexically. Delphi-style file name helpers and the Windows,
 * system and temp folders are built on these.
 */
#include "compat/win/paths.h"

#include <cctype>

#include "common/data_root.h"
#include "compat/win/fold.h"
#include "compat/win/ini.h"
#include "compat/win/system.h"

namespace win {
namespace {

// The shares section maps "SERVER\SHARE" keys to absolute target folders; the drives section maps
// an upper-case letter to a UNC path.
constexpr std::string_view kSharesSection = "shares";
constexpr std::string_view kDrivesSection = "drives";

bool IsSep(char c) { return c == '\\' || c == '/'; }

fs::path SharesFile() { return common::DataRoot() / "network" / "shares.ini"; }

// Runs of separators collapse and leading or trailing ones vanish: "\a\\b/" gives {"a","b"}, so
// callers must decide from the original text whether the path was rooted.
std::vector<std::string> SplitComponents(std::string_view rest) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : rest) {
        if (IsSep(c)) {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

// Windows resolves "." and ".." by the text of the path, and never above the root: a path can never
// climb out of its drive or share this way.
std::vector<std::string> Normalize(const std::vector<std::string>& parts, bool rooted) {
    // Example: {"a","..","..","b"} gives {"b"} when rooted; when not rooted the second ".." has
    // nothing to pop and is kept, giving {"..","b"}.
    std::vector<std::string> out;
    for (const auto& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty() && out.back() != "..")
                out.pop_back();
            else if (!rooted)
                out.push_back(p);
            continue;
        }
        out.push_back(p);
    }
    return out;
}

// Walks existing components case-insensitively; the first missing one and all after it keep the
// spelling they were given.
fs::path Walk(fs::path base, const std::vector<std::string>& parts) {
    bool exists = true;
    for (const auto& part : parts) {
        // A ".." component is appended as text and is not looked up.
        if (exists && part != "..") {
            std::error_code ec;
            fs::path exact = base / part;
            // The exact spelling is tried first so that the directory scan runs only on a
            // mismatch; symlink_status also counts a dangling link as existing.
            if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
                base = std::move(exact);
                continue;
            }
            bool found = false;
            // An empty base means a relative path, which is searched in the current directory.
            const fs::path dir = base.empty() ? fs::path(".") : base;
            for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
                 it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // When several entries differ only in case, the first one the listing yields is
                // taken.
                if (EqualsNoCase(name, part)) {
                    base /= name;
                    found = true;
                    break;
                }
            }
            if (found) continue;
            // Once a component is missing, its children cannot exist, so the later ones are
            // appended without searching.
            exists = false;
        }
        base /= part;
    }
    return base;
}

std::string ShareKey(std::string_view server, std::string_view share) {
    // Upper-casing gives stored keys one spelling: "srv" and "Data" give "SRV\DATA", which
    // ListShares returns as the names.
    return UpperCase(server) + "\\" + UpperCase(share);
}

// "\\server\share\rest" -> server, share, rest.
bool SplitUnc(std::string_view path, std::string& server, std::string& share, std::string_view& rest) {
    // Example: "\\srv\data\x\y" gives server "srv", share "data" and rest "\x\y". "\\srv\data"
    // gives an empty rest, and "\\srv" fails because no separator follows the server.
    if (path.size() < 2 || !IsSep(path[0]) || !IsSep(path[1])) return false;
    std::string_view s = path.substr(2);
    // Device and long-path prefixes are not shares.
    if (s.starts_with("?\\") || s.starts_with(".\\")) return false;
    const auto a = s.find_first_of("\\/");
    if (a == std::string_view::npos || a == 0) return false;
    server = std::string(s.substr(0, a));
    s = s.substr(a + 1);
    const auto b = s.find_first_of("\\/");
    share = std::string(s.substr(0, b));
    rest = b == std::string_view::npos ? std::string_view() : s.substr(b);
    return !share.empty();
}

// Drive C: always exists, as on every Windows machine.
fs::path DriveRoot(char letter) {
    // Other letters are returned whether or not their folder exists; GetDriveType uses that
    // existence to tell present drives from absent ones.
    fs::path folder = DriveFolder(letter);
    if (letter == 'C') {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
    }
    return folder;
}

}  // namespace

fs::path DriveFolder(char letter) {
    return common::DataRoot() / "drives" / std::string(1, static_cast<char>(std::tolower(letter)));
}

// The root part is kept as given, and only the components after it are matched case-insensitively.
fs::path ResolveCase(const fs::path& path) {
    if (path.empty()) return path;
    std::vector<std::string> parts;
    for (const auto& p : path.relative_path()) parts.push_back(p.string());
    return Walk(path.root_path(), parts);
}

std::optional<fs::path> ToNativePath(std::string_view path) {
    if (path.starts_with("\\\\?\\")) path.remove_prefix(4);  // long-path prefix
    // Empty input gives an empty path, not nullopt.
    if (path.empty()) return fs::path();
    std::string server, share;
    std::string_view rest;
    if (SplitUnc(path, server, share, rest)) {
        auto folder = ShareFolder(server, share);
        if (!folder) return std::nullopt;
        return Walk(*folder, Normalize(SplitComponents(rest), true));
    }
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        // A mapped letter is rewritten onto its UNC target: "Z:\docs" with Z mapped to
        // "\\srv\data" becomes "\\srv\data\\docs", and the doubled separator collapses in
        // SplitComponents.
        if (auto unc = NetworkDriveTarget(letter)) {
            std::string full = *unc;
            full += "\\";
            full += path.substr(2);
            if (SplitUnc(full, server, share, rest)) {
                auto folder = ShareFolder(server, share);
                if (!folder) return std::nullopt;
                return Walk(*folder, Normalize(SplitComponents(rest), true));
            }
            // A mapped target that does not parse as a UNC path resolves to nothing rather than to
            // the local drive folder.
            return std::nullopt;
        }
        return Walk(DriveRoot(letter), Normalize(SplitComponents(path.substr(2)), true));
    }
    if (path[0] == '/') {  // a POSIX path
        return Walk("/", Normalize(SplitComponents(path), true));
    }
    if (path[0] == '\\') {  // the root of the current drive, which is always C:
        return Walk(DriveRoot('C'), Normalize(SplitComponents(path), true));
    }
    // A relative path is not rooted, so leading ".." components survive and the walk starts in the
    // current directory.
    return Walk(fs::path(), Normalize(SplitComponents(path), false));
}

fs::path NativePath(std::string_view path) {
    // An unknown share must never turn into a folder of this machine's own root.
    return ToNativePath(path).value_or(fs::path());
}

std::string ToWindowsPath(const fs::path& native) {
    // The mapping is purely lexical: symlinks are not resolved, and the file need not exist.
    const fs::path abs = native.lexically_normal();
    auto under = [&](const fs::path& base, fs::path& rel) {
        const fs::path b = base.lexically_normal();
        auto r = abs.lexically_relative(b);
        // An empty result means no common root, and a leading ".." means the path lies outside the
        // base.
        if (r.empty() || *r.begin() == "..") return false;
        rel = r == "." ? fs::path() : r;
        return true;
    };
    auto join = [](std::string head, const fs::path& rel) {
        for (const auto& p : rel) {
            if (!head.empty() && head.back() != '\\') head += '\\';
            head += p.string();
        }
        return head;
    };
    fs::path rel;
    const fs::path drives = common::DataRoot() / "drives";
    // Example: DataRoot/drives/d/x/y gives "D:\x\y", and DataRoot/drives/d alone gives "D:\". A
    // folder there whose name is not a single letter falls through to the shares.
    if (under(drives, rel) && !rel.empty()) {
        const std::string letter = rel.begin()->string();
        if (letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]))) {
            fs::path inner;
            for (auto it = std::next(rel.begin()); it != rel.end(); ++it) inner /= *it;
            return join(std::string(1, static_cast<char>(std::toupper(letter[0]))) + ":\\", inner);
        }
    }
    // Shares are tried in file order and the first containing target wins; a path under the drives
    // folder never reaches this loop unless it fails the letter check.
    for (const auto& s : ListShares()) {
        if (under(s.target, rel)) return join("\\\\" + s.server + "\\" + s.share, rel);
    }
    return native.string();
}

std::string ExtractFileName(std::string_view path) {
    // A colon counts as a separator, so "C:foo" gives "foo".
    const auto p = path.find_last_of("\\/:");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
    // The trailing separator is kept: "C:\a\b.txt" gives "C:\a\".
    const auto p = path.find_last_of("\\/:");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileExt(std::string_view path) {
    // The dot must come after the last separator: "C:\a.b\c" has no extension.
    const auto p = path.find_last_of(".\\/:");
    if (p == std::string_view::npos || path[p] != '.') return {};
    return std::string(path.substr(p));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const auto p = path.find_last_of(".\\/:");
    // Any existing extension is replaced, otherwise `ext` is appended; "a.txt" with ".bak" gives
    // "a.bak", and `ext` must bring its own dot.
    std::string out(p != std::string_view::npos && path[p] == '.' ? path.substr(0, p) : path);
    return out + std::string(ext);
}

std::string IncludeTrailingBackslash(std::string_view path) {
    std::string out(path);
    // An empty path becomes "\".
    if (out.empty() || !IsSep(out.back())) out += '\\';
    return out;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
    std::string out(path);
    if (!out.empty() && IsSep(out.back())) out.pop_back();
    return out;
}

bool SameText(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

void AddShare(std::string_view server, std::string_view share, const fs::path& target) {
    // The target is made absolute against the current directory at the time of the call; the
    // result of the write is not reported.
    WritePrivateProfileString(kSharesSection, ShareKey(server, share), fs::absolute(target).string(),
                              SharesFile().string());
}

void RemoveShare(std::string_view server, std::string_view share) {
    WritePrivateProfileString(kSharesSection, ShareKey(server, share), std::nullopt, SharesFile().string());
}

std::optional<fs::path> ShareFolder(std::string_view server, std::string_view share) {
    const auto doc = LoadIniFile(SharesFile().string());
    if (!doc) return std::nullopt;
    auto target = doc->Get(kSharesSection, ShareKey(server, share));
    // An empty value counts as no share.
    if (!target || target->empty()) return std::nullopt;
    return fs::path(*target);
}

std::vector<ShareEntry> ListShares() {
    std::vector<ShareEntry> out;
    const auto doc = LoadIniFile(SharesFile().string());
    if (!doc) return out;
    for (const auto& [key, value] : doc->Values(kSharesSection)) {
        const auto sep = key.find('\\');
        // Keys without a backslash and empty targets are skipped.
        if (sep == std::string::npos || value.empty()) continue;
        out.push_back({key.substr(0, sep), key.substr(sep + 1), fs::path(value)});
    }
    return out;
}

LONG MapNetworkDrive(char letter, std::string_view unc) {
    std::string server, share;
    std::string_view rest;
    if (!std::isalpha(static_cast<unsigned char>(letter))) return ERROR_INVALID_PARAMETER;
    // The share must already be registered; any sub-folder after the share name is kept in the
    // mapping.
    if (!SplitUnc(unc, server, share, rest) || !ShareFolder(server, share)) return ERROR_BAD_NET_NAME;
    std::string target(unc);
    while (!target.empty() && IsSep(target.back())) target.pop_back();
    if (!WritePrivateProfileString(kDrivesSection, std::string(1, static_cast<char>(std::toupper(letter))),
                                   target, SharesFile().string()))
        return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}

LONG UnmapNetworkDrive(char letter) {
    // Unmapping a letter that has no mapping reports ERROR_FILE_NOT_FOUND; the result of the write
    // itself is not checked.
    if (!NetworkDriveTarget(letter)) return ERROR_FILE_NOT_FOUND;
    WritePrivateProfileString(kDrivesSection, std::string(1, static_cast<char>(std::toupper(letter))),
                              std::nullopt, SharesFile().string());
    return ERROR_SUCCESS;
}

std::optional<std::string> NetworkDriveTarget(char letter) {
    const auto doc = LoadIniFile(SharesFile().string());
    if (!doc) return std::nullopt;
    auto v = doc->Get(kDrivesSection, std::string(1, static_cast<char>(std::toupper(letter))));
    // An empty value means the letter is not mapped.
    if (!v || v->empty()) return std::nullopt;
    return v;
}

bool IsNetworkPath(std::string_view path) {
    // Any leading double separator counts as network, even for a share that is not registered.
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) return true;
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])) &&
           NetworkDriveTarget(path[0]).has_value();
}

DriveType GetDriveType(std::string_view root) {
    if (root.empty() || !std::isalpha(static_cast<unsigned char>(root[0])) || root.size() < 2 || root[1] != ':')
        return root.starts_with("\\\\") ? DriveType::kRemote : DriveType::kNoRootDir;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    // The mapping is checked first, so a mapped letter reports remote even when a local folder
    // exists for it.
    if (NetworkDriveTarget(letter)) return DriveType::kRemote;
    std::error_code ec;
    if (letter == 'C' || fs::is_directory(DriveFolder(letter), ec)) return DriveType::kFixed;
    return DriveType::kNoRootDir;
}

std::string GetWindowsDirectory() {
    std::error_code ec;
    // The folders are created under C: on every call, and errors from creating them are ignored.
    fs::create_directories(NativePath("C:\\WINDOWS\\SYSTEM32"), ec);
    return "C:\\WINDOWS";
}

std::string GetSystemDirectory() { return GetWindowsDirectory() + "\\SYSTEM32"; }

std::string GetTempPath() {
    std::error_code ec;
    fs::create_directories(NativePath("C:\\TEMP"), ec);
    // The trailing backslash matches what the Windows GetTempPath returns.
    return "C:\\TEMP\\";
}

}  // namespace win
