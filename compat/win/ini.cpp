/*
 * Reads and writes INI files in the manner of the Windows profile API. IniDocument keeps every
 * line with its original text next to its parsed kind, section, key and value, so unchanged lines
 * are written back as they were, each ending in CRLF. Files are Windows-1250 on disk and are
 * converted to UTF-8 for parsing and back for writing. Every profile call loads the file again;
 * changes go through Modify, which reads, edits and writes the file inside UpdateFileLocked.
 * TIniFile wraps the same calls with a stored file name and throws IniFileError when a write
 * fails.
 */
#include "compat/win/ini.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/atomic_file.h"
#include "common/codepage.h"
#include "compat/win/fold.h"
#include "compat/win/locked_update.h"
#include "compat/win/paths.h"
#include "compat/win/system.h"

namespace win {
namespace {

constexpr auto npos = std::string::npos;

// Trailing '\r' is trimmed as well, so CRLF endings never reach keys or values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One pair of enclosing quotes is not part of the value.
std::string Unquote(std::string_view v) {
    // Only matching quotes are stripped: "'a'" gives a, while "'a\"" and a lone quote stay as they
    // are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// A bare file name lies in the Windows folder.
std::filesystem::path IniPath(std::string_view file) {
    // With no separator or colon, "app.ini" resolves to the Windows directory plus "\app.ini".
    if (file.find_first_of("\\/:") == std::string_view::npos)
        return NativePath(GetWindowsDirectory() + "\\" + std::string(file));
    return NativePath(file);
}

std::optional<IniDocument> Load(const std::filesystem::path& path) {
    auto bytes = common::ReadFileText(path);
    // A missing or unreadable file gives nullopt, unlike an existing empty file, which gives an
    // empty document.
    if (!bytes) return std::nullopt;
    return IniDocument::Parse(common::Cp1250ToUtf8(*bytes));
}

// Changes the file under the writers' lock; `change` returns false when it changed nothing.
bool Modify(std::string_view file, const std::function<bool(IniDocument&)>& change) {
    const auto path = IniPath(file);
    const auto ec = UpdateFileLocked(path, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
        // A missing file starts as an empty document, so writing to it creates the file.
        IniDocument doc = old ? IniDocument::Parse(common::Cp1250ToUtf8(*old)) : IniDocument();
        if (!change(doc)) return std::nullopt;
        return common::Utf8ToCp1250(doc.Render());
    });
    // Only an error from UpdateFileLocked fails the call; a change that altered nothing still
    // returns true.
    if (ec) {
        SetLastError(static_cast<DWORD>(ErrnoToWin32(ec.value())));
        return false;
    }
    return true;
}

// RtlUnicodeStringToInteger with base 0: blanks, a sign, then decimal or 0x/0o/0b digits up to the
// first character that is not one.
int ParseProfileInt(std::string_view s) {
    s = Trim(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // "0x1F" gives 31 and "0b102" gives 2 because parsing stops at the first digit too large for
    // the base; "09" stays decimal and gives 9.
    if (s.size() >= 2 && s[0] == '0') {
        const char p = static_cast<char>(s[1] | 0x20);
        if (p == 'x') base = 16;
        if (p == 'o') base = 8;
        if (p == 'b') base = 2;
        if (base != 10) s.remove_prefix(2);
    }
    std::uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        if (d >= base) break;
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    // Overflow wraps modulo 2^32 and a minus sign negates in unsigned arithmetic, so "-5" comes
    // back as -5 after the cast.
    return static_cast<int>(neg ? 0u - v : v);
}

}  // namespace

// Accepts decimal, "$" hex and "0x" hex, and fails on any other character, so "12abc" gives
// nullopt.
std::optional<int> StrToInt(std::string_view s) {
    s = Trim(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
        else return std::nullopt;
        v = v * base + d;
        // Decimal may reach 2147483648 so that "-2147483648" parses; hex may use all 32 bits.
        if (v > (base == 16 ? 0xFFFFFFFFLL : 2147483648LL)) return std::nullopt;
    }
    // Hex is read as a 32-bit pattern, so "$FFFFFFFF" gives -1, and "-$80000000" becomes
    // 2147483648 and fails the range check below.
    if (base == 16) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return std::nullopt;
    return static_cast<int>(v);
}

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The last line needs no '\n', and a final '\n' adds no empty line because pos then equals
        // the size.
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        pos = end + 1;
        Line line;
        line.text = std::string(raw);
        const std::string_view t = Trim(raw);
        // A header without ']' takes the rest of the line as its name.
        if (!t.empty() && t.front() == '[') {
            line.kind = Line::kSection;
            const auto close = t.find(']');
            line.section = std::string(Trim(t.substr(1, close == std::string_view::npos ? npos : close - 1)));
        } else if (!t.empty() && t.front() != ';') {
            line.kind = Line::kKey;
            const auto eq = t.find('=');
            // A line without '=' becomes a key with an empty value.
            line.key = std::string(Trim(t.substr(0, eq)));
            if (eq != std::string_view::npos) line.value = std::string(Trim(t.substr(eq + 1)));
        }
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

std::string IniDocument::Render() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l.text;
        // Every line gets CRLF, including the last, whatever endings the file had.
        out += "\r\n";
    }
    return out;
}

// Finds the first header that matches case-insensitively; its body runs to the next header or the
// end, blank and comment lines included. A missing section gives {npos, npos}.
std::pair<std::size_t, std::size_t> IniDocument::FindSection(std::string_view section) const {
    const std::string want = FoldCase(Trim(section));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Line::kSection || FoldCase(lines_[i].section) != want) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Line::kSection) ++end;
        return {i, end};
    }
    return {npos, npos};
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const auto [begin, end] = FindSection(section);
    if (begin == npos) return std::nullopt;
    const std::string want = FoldCase(Trim(key));
    for (std::size_t i = begin + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey && FoldCase(lines_[i].key) == want) return Unquote(lines_[i].value);
    return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string k(Trim(key));
    auto [begin, end] = FindSection(section);
    Line line;
    line.kind = Line::kKey;
    line.key = k;
    line.value = std::string(Trim(value));
    if (begin == npos) {
        // A new section goes at the end, one blank line after what is there.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
        Line header;
        header.kind = Line::kSection;
        header.section = std::string(Trim(section));
        header.text = "[" + header.section + "]";
        lines_.push_back(std::move(header));
        // The rendered text uses the value as passed, while the parsed value is trimmed.
        line.text = k + "=" + std::string(value);
        lines_.push_back(std::move(line));
        return;
    }
    const std::string want = FoldCase(k);
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (lines_[i].kind == Line::kKey && FoldCase(lines_[i].key) == want) {
            // The key keeps the spelling it has in the file.
            line.key = lines_[i].key;
            line.text = line.key + "=" + std::string(value);
            lines_[i] = std::move(line);
            return;
        }
    }
    // After the last line of the section that is not blank.
    std::size_t at = end;
    while (at > begin + 1 && Trim(lines_[at - 1].text).empty()) --at;
    line.text = k + "=" + std::string(value);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const auto [begin, end] = FindSection(section);
    if (begin == npos) return false;
    const std::string want = FoldCase(Trim(key));
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (lines_[i].kind == Line::kKey && FoldCase(lines_[i].key) == want) {
            // Only the first matching key is removed; duplicates stay.
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

bool IniDocument::EraseSection(std::string_view section) {
    bool erased = false;
    // FindSection finds only the first match, so the loop repeats until none is left; header and
    // whole body, blanks and comments included, are removed.
    for (;;) {  // duplicates of the section go too
        const auto [begin, end] = FindSection(section);
        if (begin == npos) return erased;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        erased = true;
    }
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section).first != npos; }

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.kind == Line::kSection) out.push_back(l.section);
    return out;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> out;
    const auto [begin, end] = FindSection(section);
    if (begin == npos) return out;
    // Keys of the first matching section only; duplicate keys are listed each time.
    for (std::size_t i = begin + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey) out.push_back(lines_[i].key);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Values(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const auto [begin, end] = FindSection(section);
    if (begin == npos) return out;
    for (std::size_t i = begin + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey) out.emplace_back(lines_[i].key, Unquote(lines_[i].value));
    return out;
}

std::vector<std::string> IniDocument::SectionLines(std::string_view section) const {
    std::vector<std::string> out;
    const auto [begin, end] = FindSection(section);
    if (begin == npos) return out;
    for (std::size_t i = begin + 1; i < end; ++i)
        if (lines_[i].kind == Line::kKey) out.emplace_back(Trim(lines_[i].text));
    return out;
}

void IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
    auto [begin, end] = FindSection(section);
    std::vector<Line> body;
    for (const auto& text : lines) {
        // Each string is parsed as its own document and its first line is taken; an empty string
        // yields no line and is dropped, and text after an embedded '\n' is lost.
        auto parsed = Parse(text).lines_;
        if (parsed.empty() || parsed[0].kind == Line::kSection) continue;  // a section header cannot be a line
        body.push_back(std::move(parsed[0]));
    }
    if (begin == npos) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
        Line header;
        header.kind = Line::kSection;
        header.section = std::string(Trim(section));
        header.text = "[" + header.section + "]";
        lines_.push_back(std::move(header));
        lines_.insert(lines_.end(), body.begin(), body.end());
        return;
    }
    // Keep the blank lines that part this section from the next one.
    std::size_t bodyEnd = end;
    while (bodyEnd > begin + 1 && Trim(lines_[bodyEnd - 1].text).empty()) --bodyEnd;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(begin + 1), body.begin(), body.end());
}

std::optional<IniDocument> LoadIniFile(std::string_view file) { return Load(IniPath(file)); }

bool SaveIniFile(std::string_view file, const IniDocument& doc) {
    const auto path = IniPath(file);
    std::error_code ec;
    // A failure to create the folders is ignored here; the write below then reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // Writes the whole document through WriteFileAtomic rather than through UpdateFileLocked as
    // Modify does.
    if (auto err = common::WriteFileAtomic(path, common::Utf8ToCp1250(doc.Render()))) {
        SetLastError(static_cast<DWORD>(ErrnoToWin32(err.value())));
        return false;
    }
    return true;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::string_view file) {
    if (auto doc = LoadIniFile(file))
        if (auto v = doc->Get(section, key)) return *v;
    std::string_view d = def;
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    return std::string(d);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, std::string_view file) {
    const auto doc = LoadIniFile(file);
    if (!doc) return def;
    const auto v = doc->Get(section, key);
    // A missing file, key or empty value gives def; text that is not a number gives 0, not def.
    if (!v || v->empty()) return def;
    return ParseProfileInt(*v);
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file) {
    return Modify(file, [&](IniDocument& doc) {
        // No key erases the section, no value deletes the key, and both present set the key.
        if (!key) return doc.EraseSection(section);
        if (!value) return doc.DeleteKey(section, *key);
        doc.Set(section, *key, *value);
        return true;
    });
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, std::string_view file) {
    auto doc = LoadIniFile(file);
    return doc ? doc->Keys(section) : std::vector<std::string>{};
}

std::vector<std::string> GetPrivateProfileSection(std::string_view section, std::string_view file) {
    auto doc = LoadIniFile(file);
    return doc ? doc->SectionLines(section) : std::vector<std::string>{};
}

bool WritePrivateProfileSection(std::string_view section, const std::vector<std::string>& lines,
                                std::string_view file) {
    return Modify(file, [&](IniDocument& doc) {
        // Always reports a change, so the file is rewritten even when the section already had
        // these lines.
        doc.ReplaceSection(section, lines);
        return true;
    });
}

std::vector<std::string> GetPrivateProfileSectionNames(std::string_view file) {
    auto doc = LoadIniFile(file);
    return doc ? doc->Sections() : std::vector<std::string>{};
}

// TIniFile

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    // Same rules as GetPrivateProfileString, including trailing spaces trimmed from the default.
    return GetPrivateProfileString(section, key, def, fileName_);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const auto doc = LoadIniFile(fileName_);
    if (!doc) return def;
    const auto v = doc->Get(section, key);
    if (!v) return def;
    // Uses StrToInt rather than ParseProfileInt: "12abc" gives def here but 12 from
    // GetPrivateProfileInt, and "$10" gives 16 here but 0 there.
    return StrToInt(*v).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Any non-zero number is true; text that is not a number gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!WritePrivateProfileString(section, key, value, fileName_))
        throw IniFileError("Unable to write to " + fileName_);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    // Always decimal, which both integer readers parse back.
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// A section that has only blank or comment lines reports false, because this counts keys.
bool TIniFile::SectionExists(std::string_view section) const { return !ReadSection(section).empty(); }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const auto doc = LoadIniFile(fileName_);
    // A key with an empty value still counts as present.
    return doc && doc->Get(section, key).has_value();
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    return GetPrivateProfileKeys(section, fileName_);
}

std::vector<std::string> TIniFile::ReadSections() const { return GetPrivateProfileSectionNames(fileName_); }

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> out;
    const auto doc = LoadIniFile(fileName_);
    if (!doc) return out;
    // Values are unquoted, so a stored "k='v'" is listed as "k=v".
    for (const auto& [k, v] : doc->Values(section)) out.push_back(k + "=" + v);
    return out;
}

void TIniFile::EraseSection(std::string_view section) {
    // A missing section is not a failure, since Modify returns true when nothing changed.
    if (!WritePrivateProfileString(section, std::nullopt, std::nullopt, fileName_))
        throw IniFileError("Unable to write to " + fileName_);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    // The result is ignored, so a failed write does not throw here as it does in EraseSection.
    WritePrivateProfileString(section, key, std::nullopt, fileName_);
}

}  // namespace win
