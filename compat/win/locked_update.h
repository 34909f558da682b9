#pragma once
// Read-modify-write of a whole file that other processes also change. The writer holds an OFD lock on
// the file (on a byte far beyond its data, so it never meets the locks of share-mode opens) while it
// reads, changes and replaces it through a temporary file and a rename. Because the rename puts a new
// file in place, a writer that waited for the lock checks that it still holds the file the name stands
// for, and starts again if not. Readers need no lock: they always see a whole old or a whole new file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace win {

// `update` gets the current content (nullopt when the file does not exist) and returns the new content,
// or nullopt to leave the file as it is. Missing folders are created when something is written.
std::error_code UpdateFileLocked(
    const std::filesystem::path& path,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& update);

// Identity of the file content at `path` for change detection (inode, size, modification time);
// nullopt when it does not exist.
struct FileStamp {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

}  // namespace win
