#pragma once
// Files opened with Windows share modes. The share mode and the access of every open are recorded as
// open file description locks (fcntl F_OFD_SETLK) on marker bytes far beyond any real data, so other
// processes and other handles in this process see them: an open that conflicts with an earlier open's
// share mode, or whose own share mode the earlier opens' access would break, fails with
// ERROR_SHARING_VIOLATION. Byte-range locks (LockFile) are OFD write locks too.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compat/win/types.h"

namespace win {

enum class Access : unsigned { kRead = 1, kWrite = 2, kReadWrite = 3 };
enum class ShareMode : unsigned {
    kDenyAll = 0,        // exclusive
    kDenyWrite = 1,      // others may read
    kDenyRead = 2,       // others may write
    kDenyNone = 3,       // others may read and write
};
enum class Disposition {
    kOpenExisting,      // fail when missing
    kCreateNew,         // fail when it exists
    kCreateAlways,      // create or truncate
    kOpenAlways,        // open or create
    kTruncateExisting,  // fail when missing, else truncate
};

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens a Windows or POSIX path. On failure returns an empty handle and sets the last error
    // (ERROR_SHARING_VIOLATION, ERROR_FILE_NOT_FOUND, ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED ...).
    static FileHandle Open(std::string_view path, Access access, ShareMode share,
                           Disposition disposition = Disposition::kOpenExisting);

    bool IsOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return IsOpen(); }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    void Close();

    // Reads up to data.size() bytes at the current position; nullopt on an error.
    std::optional<std::size_t> Read(std::span<std::uint8_t> data);
    // Writes everything or fails (ERROR_DISK_FULL when the device is full).
    bool Write(std::span<const std::uint8_t> data);
    bool Write(std::string_view data);
    bool Seek(std::int64_t offset);  // from the start
    std::int64_t Position() const;
    std::int64_t Size() const;
    bool Truncate();  // at the current position (SetEndOfFile)
    bool Flush();

    // Byte-range locks (LockFile/UnlockFile): fail at once with ERROR_LOCK_VIOLATION when another
    // handle holds an overlapping range.
    bool LockRange(std::uint64_t offset, std::uint64_t length);
    bool UnlockRange(std::uint64_t offset, std::uint64_t length);

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// Whether any FileHandle (of any process) has the file open now.
bool IsFileInUse(std::string_view path);

}  // namespace win
