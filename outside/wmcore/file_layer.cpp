/*
 * Gives record-oriented file operations over POSIX descriptors, and each public operation leaves
 * its outcome in the one atomic gIOResult that wmIOResult reads. Every open goes through OpenWith,
 * which first closes any earlier descriptor and then records the record size and the coding set
 * the caller chose. Reads and writes take the descriptor's current byte offset and code the data
 * at that file position. So the bytes on disk depend on where they land. Size and position are
 * reported in whole records.
 */
#include "outside/wmcore/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "outside/wmcore/paths.h"
#include "outside/wmcore/win_errors.h"

namespace wmcore {
namespace {

// One result shared by all files and threads; the most recent operation overwrites it.
std::atomic<int> gIOResult{0};

void SetResult(int r) { gIOResult.store(r); }
void SetErrno() { SetResult(WinErrorFromErrno(errno)); }

// On failure it sets kErrorFileNotOpen, and callers return without touching the result again.
bool CheckOpen(WmFile& f) {
    if (f.fd < 0 || f.mode == FileMode::kClosed) {
        SetResult(kErrorFileNotOpen);
        return false;
    }
    return true;
}

// Ignores any close error and leaves gIOResult alone; the destructor and every open use it.
void CloseQuietly(WmFile& f) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    f.mode = FileMode::kClosed;
}

// Closing first means a failed open leaves f closed, not still on its old file. Record size 0 is
// refused because sizes and positions divide by it.
void OpenWith(WmFile& f, std::uint16_t recordSize, int flags, FileMode mode, const FileCoding& coding) {
    CloseQuietly(f);
    if (recordSize == 0) {
        SetResult(kErrorInvalidParameter);
        return;
    }
    const auto path = HostPath(f.name);
    // The mode 0644 matters only when O_CREAT creates the file.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetErrno();
        return;
    }
    struct stat st{};
    // A directory opens without error, so it is refused here with access denied. If fstat itself
    // fails, the descriptor is kept.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetResult(kErrorAccessDenied);
        return;
    }
    f.fd = fd;
    f.mode = mode;
    f.recordSize = recordSize;
    f.coding = coding;
    SetResult(0);
}

// The data is coded in a private copy, so the caller's buffer keeps its plain bytes. done counts
// whole records only: with record size 128 and 300 bytes written, it is 2.
void BlockWrite(WmFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done) {
    if (done) *done = 0;
    if (!CheckOpen(f)) return;
    if (f.mode == FileMode::kInput) {
        SetResult(kErrorAccessDenied);
        return;
    }
    const std::size_t total = static_cast<std::size_t>(count) * f.recordSize;
    // If lseek fails (-1), coding treats the position as 0.
    const off_t start = ::lseek(f.fd, 0, SEEK_CUR);
    std::vector<std::uint8_t> data(static_cast<const std::uint8_t*>(buffer),
                                   static_cast<const std::uint8_t*>(buffer) + total);
    ApplyCoding(f.coding, static_cast<std::uint64_t>(start < 0 ? 0 : start), data.data(), data.size());
    int err = 0;
    const std::size_t written = WriteFully(f.fd, data.data(), total, err);
    if (done) *done = static_cast<std::uint16_t>(written / f.recordSize);
    // The result comes from the errno that stopped WriteFully.
    SetResult(WinErrorFromErrno(err));
}

}  // namespace

WmFile::~WmFile() { CloseQuietly(*this); }

// O_TRUNC empties an existing file, and the file takes set A's coding.
void wmRewrite(WmFile& f, std::uint16_t recordSize) {
    OpenWith(f, recordSize, O_RDWR | O_CREAT | O_TRUNC, FileMode::kOutput, CurrentCodingA());
}

void wmRewrite2(WmFile& f, std::uint16_t recordSize) { wmRewrite(f, recordSize); }

// A non-zero write opens read-write with set A; zero opens read-only with set B.
void wmReset(WmFile& f, std::uint16_t recordSize, std::uint8_t write) {
    if (write)
        OpenWith(f, recordSize, O_RDWR, FileMode::kInOut, CurrentCodingA());
    else
        OpenWith(f, recordSize, O_RDONLY, FileMode::kInput, CurrentCodingB());
}

// Tries read-write first and falls back to read-only only when access is denied. Both attempts use
// set B, unlike wmReset's read-write form.
void wmReset2(WmFile& f, std::uint16_t recordSize) {
    OpenWith(f, recordSize, O_RDWR, FileMode::kInOut, CurrentCodingB());
    if (gIOResult.load() == kErrorAccessDenied)
        OpenWith(f, recordSize, O_RDONLY, FileMode::kInput, CurrentCodingB());
}

// A trailing partial record is given back: with record size 10 and 25 bytes read, whole is 20, the
// position moves back to start + 20, and done is 2. Bytes past whole are left in the buffer as
// read, not decoded.
void wmBlockRead(WmFile& f, void* buffer, std::uint16_t count, std::uint16_t* done) {
    if (done) *done = 0;
    if (!CheckOpen(f)) return;
    const std::size_t total = static_cast<std::size_t>(count) * f.recordSize;
    const off_t start = ::lseek(f.fd, 0, SEEK_CUR);
    auto* out = static_cast<std::uint8_t*>(buffer);
    int err = 0;
    const std::size_t got = ReadFully(f.fd, out, total, err);
    const std::size_t whole = got / f.recordSize * f.recordSize;
    if (whole != got) ::lseek(f.fd, start + static_cast<off_t>(whole), SEEK_SET);
    ApplyCoding(f.coding, static_cast<std::uint64_t>(start < 0 ? 0 : start), out, whole);
    if (done) *done = static_cast<std::uint16_t>(whole / f.recordSize);
    SetResult(WinErrorFromErrno(err));
}

void wmBlockWrite(WmFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done) {
    BlockWrite(f, buffer, count, done);
}

void wmBlockWrite2(WmFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done) {
    BlockWrite(f, buffer, count, done);
}

// The file is marked closed even when close fails; close's errno becomes the result.
void wmClose(WmFile& f) {
    if (!CheckOpen(f)) return;
    const int r = ::close(f.fd);
    const int err = r == 0 ? 0 : errno;
    f.fd = -1;
    f.mode = FileMode::kClosed;
    SetResult(WinErrorFromErrno(err));
}

// Cuts the file at the current byte position. The open mode is not checked here, so on a read-only
// descriptor ftruncate fails and its errno becomes the result.
void wmTruncate(WmFile& f) {
    if (!CheckOpen(f)) return;
    const off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f.fd, pos) != 0)
        SetErrno();
    else
        SetResult(0);
}

// A trailing partial record is not counted: 300 bytes with record size 128 give 2. Answers -1 on
// failure.
std::int32_t wmFileSize(WmFile& f) {
    if (!CheckOpen(f)) return -1;
    struct stat st{};
    if (::fstat(f.fd, &st) != 0) {
        SetErrno();
        return -1;
    }
    SetResult(0);
    return static_cast<std::int32_t>(st.st_size / f.recordSize);
}

std::int32_t wmFilePos(WmFile& f) {
    if (!CheckOpen(f)) return -1;
    const off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0) {
        SetErrno();
        return -1;
    }
    SetResult(0);
    return static_cast<std::int32_t>(pos / f.recordSize);
}

// The byte offset is record × recordSize; lseek also accepts positions past the end.
void wmSeek(WmFile& f, std::int32_t record) {
    if (!CheckOpen(f)) return;
    if (record < 0) {
        SetResult(kErrorInvalidParameter);
        return;
    }
    if (::lseek(f.fd, static_cast<off_t>(record) * f.recordSize, SEEK_SET) < 0)
        SetErrno();
    else
        SetResult(0);
}

// The record size is set to 1 so the count is in bytes, and it is restored after the write. Text
// is cut to its first 255 bytes, and an empty text writes nothing and answers 0.
std::uint8_t wmWriteString(WmFile& f, std::string_view text) {
    if (!CheckOpen(f)) return static_cast<std::uint8_t>(kErrorFileNotOpen);
    if (text.empty()) {
        SetResult(0);
        return 0;
    }
    // Written byte by byte in record terms: a text is a run of bytes whatever the record size.
    const std::uint16_t saved = f.recordSize;
    f.recordSize = 1;
    std::uint16_t done = 0;
    const std::string_view cut = text.substr(0, 255);
    BlockWrite(f, cut.data(), static_cast<std::uint16_t>(cut.size()), &done);
    f.recordSize = saved;
    return static_cast<std::uint8_t>(gIOResult.load());
}

// A closed file, or a failing lseek or fstat, counts as end of file. It leaves gIOResult
// untouched.
bool wmEof(WmFile& f) {
    if (f.fd < 0) return true;
    struct stat st{};
    const off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (::fstat(f.fd, &st) != 0 || pos < 0) return true;
    return pos >= st.st_size;
}

int wmIOResult() { return gIOResult.load(); }

// Interrupted reads are retried, and end of file stops the loop with err left at 0.
std::size_t ReadFully(int fd, void* buffer, std::size_t total, int& err) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    err = 0;
    while (got < total) {
        const ssize_t n = ::read(fd, out + got, total - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t WriteFully(int fd, const void* buffer, std::size_t total, int& err) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t put = 0;
    err = 0;
    while (put < total) {
        const ssize_t n = ::write(fd, in + put, total - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        // A write that moves nothing would loop forever, so it stops the loop as ENOSPC.
        if (n == 0) {
            err = ENOSPC;
            break;
        }
        put += static_cast<std::size_t>(n);
    }
    return put;
}

}  // namespace wmcore
