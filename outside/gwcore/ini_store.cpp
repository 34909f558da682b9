/*
 * Keeps a profile file in memory as the lines before the first section plus a list of sections
 * with their raw lines, and writes it all back on Save. Lookups convert the UTF-8 section and key
 * to Windows-1250 and compare them with the stored bytes, and values are converted back on read.
 * Set edits or inserts one line, so other lines, comments and blank lines keep their bytes and
 * place.
 */
#include "outside/gwcore/ini_store.h"

#include <cctype>

#include "common/atomic_file.h"
#include "common/codepage.h"

namespace gwcore {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Case is folded byte by byte with std::tolower, so in the default C locale only ASCII letters
// match across case.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

IniStore::IniStore(std::filesystem::path path) : path_(std::move(path)) {
    auto text = common::ReadFileText(path_);
    // A missing or unreadable file leaves the store empty and Exists() false.
    if (!text) return;
    exists_ = true;
    std::string_view rest = *text;
    Section* current = nullptr;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // A final line end does not produce an extra empty line, so Save writes back the same
        // number of lines.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view t = Trim(line);
        // A header is recognised on the trimmed line; its name keeps inner blanks, which Find
        // trims when comparing.
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            sections_.push_back({std::string(t.substr(1, t.size() - 2)), {}});
            current = &sections_.back();
        } else if (current) {
            current->lines.emplace_back(line);
        } else {
            head_.emplace_back(line);
        }
    }
}

const IniStore::Section* IniStore::Find(std::string_view section) const {
    std::string name = common::Utf8ToCp1250(section);
    for (const auto& s : sections_)
        if (EqualNoCase(Trim(s.name), name)) return &s;
    return nullptr;
}

IniStore::Section* IniStore::Find(std::string_view section) {
    return const_cast<Section*>(static_cast<const IniStore*>(this)->Find(section));
}

bool IniStore::HasSection(std::string_view section) const { return Find(section) != nullptr; }

std::optional<std::string> IniStore::Get(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    if (!s) return std::nullopt;
    std::string k = common::Utf8ToCp1250(key);
    for (const auto& line : s->lines) {
        // Lines without '=', such as comments, are skipped; the first matching key wins and its
        // value is returned trimmed.
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (EqualNoCase(Trim(std::string_view(line).substr(0, eq)), k))
            return common::Cp1250ToUtf8(Trim(std::string_view(line).substr(eq + 1)));
    }
    return std::nullopt;
}

void IniStore::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = Find(section);
    if (!s) {
        sections_.push_back({common::Utf8ToCp1250(section), {}});
        s = &sections_.back();
    }
    std::string k = common::Utf8ToCp1250(key);
    std::string line = k + "=" + common::Utf8ToCp1250(value);
    for (auto& l : s->lines) {
        auto eq = l.find('=');
        if (eq != std::string::npos && EqualNoCase(Trim(std::string_view(l).substr(0, eq)), k)) {
            // The whole line is rebuilt, so the key takes the spelling passed in and anything
            // after the old value is lost.
            l = line;
            return;
        }
    }
    // New keys go after the last non-empty line of the section, so blank separator lines stay last.
    auto pos = s->lines.end();
    while (pos != s->lines.begin() && Trim(*(pos - 1)).empty()) --pos;
    s->lines.insert(pos, line);
}

bool IniStore::Save() const {
    std::string out;
    // Every line is written with CRLF, so a file with bare LF line ends comes back with CRLF.
    for (const auto& l : head_) out += l + "\r\n";
    for (const auto& s : sections_) {
        out += "[" + s.name + "]\r\n";
        for (const auto& l : s.lines) out += l + "\r\n";
    }
    return !common::WriteFileAtomic(path_, out);
}

std::filesystem::path HostPath(std::string_view dir) {
    // Only backslashes change: "D:\Posta\" becomes "D:/Posta/", and a drive letter stays as it is.
    std::string s(dir);
    for (char& c : s)
        if (c == '\\') c = '/';
    return std::filesystem::path(s);
}

}  // namespace gwcore
