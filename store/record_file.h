#pragma once
// Typed-record files on plain handles. Every operation sets the pending I/O result (io_state.h):
// 0 on success, the Windows error number on failure, -1 when an open failed without one. Opens honour
// the default open mode's access and sharing: sharing is kept as open-file-description locks, so
// another holder, in this process or another, sees an exclusive or deny-write open and is refused
// with a sharing violation (32).
#include <cstdint>
#include <string>

namespace store {

enum class RecordMode : std::uint8_t { kClosed, kInput, kOutput, kInOut };

class RecordFile {
public:
    RecordFile() = default;
    explicit RecordFile(std::string storePath) : name(std::move(storePath)) {}
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    std::string name;  // store path, assigned before the open
    int fd = -1;
    RecordMode mode = RecordMode::kClosed;
    std::uint16_t recordSize = 128;
};

// A new empty file, read and write, no sharing.
void WinRewrite(RecordFile& f, std::uint16_t recordSize);
// An existing file with the default open mode.
void WinReset(RecordFile& f, std::uint16_t recordSize);
void WinBlockRead(RecordFile& f, void* buffer, std::uint32_t count, std::uint32_t* done);
void WinBlockWrite(RecordFile& f, const void* buffer, std::uint32_t count, std::uint32_t* done);
void WinCloseFile(RecordFile& f);
std::int64_t WinFilePos(RecordFile& f);
void WinSeek(RecordFile& f, std::int64_t record);
std::int64_t WinFileSize(RecordFile& f);
bool WinEof(RecordFile& f);
void WinTruncate(RecordFile& f);
// DOS date-time of the file's last change; 0 on failure.
std::uint32_t WinGetFileDate(RecordFile& f);
void WinSetFileDate(RecordFile& f, std::uint32_t dosDateTime);

}  // namespace store
