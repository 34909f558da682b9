#pragma once
// Profile (INI) files with the semantics of the Windows profile API: sections and keys are found
// case-insensitively, values are trimmed of blanks and of one pair of enclosing quotes, the first of
// duplicate sections or keys wins, comments and the layout of untouched lines survive a write. Files
// are Windows-1250 with CR LF lines on disk and UTF-8 here; a bare file name lies in the Windows
// folder. Every call reads the file afresh (so another process's writes are seen at once); a write
// rewrites the whole file through a temporary file and a rename, under an OFD lock on the file so that
// writers in several processes never lose each other's changes. The first write creates the file and
// its folder.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

// Delphi's StrToInt over a profile value: the whole (trimmed) text must be a number; "$" and "0x" mark
// hexadecimal. Nothing when it is not one.
std::optional<int> StrToInt(std::string_view s);

// GetPrivateProfileString: the value, or `def` (trimmed of trailing blanks) when the section, the key
// or the file is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::string_view file);
// GetPrivateProfileInt: the leading decimal (or 0x hexadecimal) number of the value, 0 when the value
// is not a number, `def` when the key is missing.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, std::string_view file);
// WritePrivateProfileString: no key erases the whole section, no value deletes the key.
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file);
// Key names of a section (GetPrivateProfileString with no key), in file order.
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, std::string_view file);
// The lines of a section as "key=value" (GetPrivateProfileSection; comments and blank lines left out).
std::vector<std::string> GetPrivateProfileSection(std::string_view section, std::string_view file);
// Replaces the whole section by the given "key=value" lines (creating it when missing).
bool WritePrivateProfileSection(std::string_view section, const std::vector<std::string>& lines,
                                std::string_view file);
std::vector<std::string> GetPrivateProfileSectionNames(std::string_view file);

// The parsed text of a profile file, for callers that want several reads from one snapshot. Lines are
// kept as they stand so that writing back changes only what was changed.
class IniDocument {
public:
    IniDocument() = default;
    static IniDocument Parse(std::string_view utf8Text);
    std::string Render() const;  // CR LF lines, UTF-8

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);
    bool HasSection(std::string_view section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> Values(std::string_view section) const;
    // Lines of a section without its comments and blanks; a line without '=' stands alone.
    std::vector<std::string> SectionLines(std::string_view section) const;
    void ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

private:
    struct Line {
        std::string text;     // as in the file
        std::string section;  // set on section headers
        std::string key;      // set on key lines
        std::string value;    // raw value after '=' (trimmed)
        enum Kind { kOther, kSection, kKey } kind = kOther;
    };
    // [begin, end) of the lines of the first section with this name, the header at begin; npos when none.
    std::pair<std::size_t, std::size_t> FindSection(std::string_view section) const;
    std::vector<Line> lines_;
};

// Reads and writes whole profile files (Windows-1250 on disk).
std::optional<IniDocument> LoadIniFile(std::string_view file);
bool SaveIniFile(std::string_view file, const IniDocument& doc);

class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The VCL TIniFile over the same code: every call goes to the file. Writes that fail throw
// IniFileError ("Unable to write to <file>"), as the VCL class does.
class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // StrToIntDef of the value: `def` when missing or not a whole number ("$1F" and "0x1F" are hex).
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;  // "0" is false
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

    bool SectionExists(std::string_view section) const;  // has at least one key
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSection(std::string_view section) const;        // key names
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionValues(std::string_view section) const;  // "key=value"
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    void UpdateFile() {}  // every write is already on disk

private:
    std::string fileName_;
};

}  // namespace win
