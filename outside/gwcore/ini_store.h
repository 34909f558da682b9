#pragma once
// The few profile-file operations the gateway core needs on the post office's "msvyx.ini": read a
// key, write keys, list a section. Sections and keys are found without regard to letter case; lines
// that are not touched keep their bytes. The file is Windows-1250; values here are UTF-8. Every write
// replaces the file safely (temporary file, then rename).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwcore {

class IniStore {
public:
    // Loads the file; a missing file is an empty one.
    explicit IniStore(std::filesystem::path path);

    bool Exists() const { return exists_; }
    bool HasSection(std::string_view section) const;
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets (or adds) the key; adds the section at the end when missing.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Writes the file back; false when that failed.
    bool Save() const;

private:
    struct Section {
        std::string name;                // as in the file (Windows-1250)
        std::vector<std::string> lines;  // lines after the header, without line ends
    };
    const Section* Find(std::string_view section) const;
    Section* Find(std::string_view section);

    std::filesystem::path path_;
    bool exists_ = false;
    std::vector<std::string> head_;  // lines before the first section
    std::vector<Section> sections_;
};

// "X:\dir\" style or host paths: the office directory as a folder of this system.
std::filesystem::path HostPath(std::string_view dir);

}  // namespace gwcore
