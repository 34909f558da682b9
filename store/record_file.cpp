/*
 * Typed record files in the manner of Windows and Pascal file I/O on POSIX descriptors: counts and
 * positions are in records of recordSize bytes. WinRewrite or WinReset must open the file first;
 * every other call checks that through CheckOpen. Each call reports through SetPendingIOResult,
 * and failures also through SetLastError, with errno mapped to a Windows code. Windows share modes
 * are emulated by open-file-description locks taken in Open.
 */
#include "store/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/datetime.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/win_errors.h"
#include "store/dates.h"
#include "store/io_state.h"

namespace store {
namespace {

void Fail(int err) {
    const int code = wmcore::WinErrorFromErrno(err);
    SetLastError(code);
    SetPendingIOResult(code);
}

// Both the descriptor and the mode must show an open file; otherwise the result is "file not
// open".
bool CheckOpen(RecordFile& f) {
    if (f.fd >= 0 && f.mode != RecordMode::kClosed) return true;
    SetPendingIOResult(wmcore::kErrorFileNotOpen);
    return false;
}

// The open file's status, with the pending result set either way.
bool StatOpen(RecordFile& f, struct stat& st) {
    if (!CheckOpen(f)) return false;
    if (::fstat(f.fd, &st) != 0) {
        Fail(errno);
        return false;
    }
    SetPendingIOResult(0);
    return true;
}

void CloseQuietly(RecordFile& f) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    f.mode = RecordMode::kClosed;
}

// Share modes as open-file-description locks on bytes far beyond any data: every open holds a read
// lock on the "open" byte (an exclusive open holds a write lock there, so it excludes and is excluded
// by any other open); writers and readers mark themselves, and deny-write or deny-read opens mark
// their refusal, each checked against the other side first.
constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
constexpr off_t kOpenByte = kLockBase, kDenyWriteByte = kLockBase + 1, kDenyReadByte = kLockBase + 2,
                kWriterByte = kLockBase + 3, kReaderByte = kLockBase + 4;

// F_OFD_SETLK never waits, so a conflicting lock fails at once and the open reports a sharing
// violation. These locks belong to the open description, so two opens in one process conflict like
// two processes, and closing the descriptor releases them.
bool Lock(int fd, off_t at, short type) {
    struct flock lk{};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = at;
    lk.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lk) == 0;
}

// True when another open holds a lock on the byte.
bool Held(int fd, off_t at) {
    struct flock lk{};
    // Probing with a write lock finds any other lock, read or write; locks of this same open
    // description do not conflict and so are not reported.
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = at;
    lk.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
}

bool TakeShare(int fd, std::uint8_t sharing, bool wantsWrite) {
    // For example, a read-only open with sharing 0x20 takes the open byte shared, marks itself a
    // reader, fails if a writer byte is held, then marks deny-write. A later writing open then
    // finds the deny-write byte held and fails.
    const bool exclusive = sharing == 0x10 || sharing == 0x00;
    if (!Lock(fd, kOpenByte, exclusive ? F_WRLCK : F_RDLCK)) return false;
    if (exclusive) return true;
    if (wantsWrite && (Held(fd, kDenyWriteByte) || !Lock(fd, kWriterByte, F_RDLCK))) return false;
    if (Held(fd, kDenyReadByte) || !Lock(fd, kReaderByte, F_RDLCK)) return false;
    if (sharing == 0x20 && (Held(fd, kWriterByte) || !Lock(fd, kDenyWriteByte, F_RDLCK))) return false;
    if (sharing == 0x30 && (Held(fd, kReaderByte) || !Lock(fd, kDenyReadByte, F_RDLCK))) return false;
    return true;
}

void Open(RecordFile& f, std::uint16_t recordSize, bool create, std::uint8_t openMode) {
    CloseQuietly(f);
    // A zero record size is refused because every count and position divides or multiplies by it.
    if (recordSize == 0) {
        SetPendingIOResult(wmcore::kErrorInvalidParameter);
        return;
    }
    // The low nibble is the access (2 is read/write), and bits 0x70 are the sharing mode.
    const std::uint8_t access = openMode & 0x0F;
    const std::uint8_t sharing = openMode & 0x70;
    const bool wantsWrite = create || access != 0;
    // A lock of either kind needs a descriptor that may write when the open itself is exclusive.
    const bool needsRw = wantsWrite || sharing == 0x10 || sharing == 0x00;
    const auto path = wmcore::HostPath(f.name);
    int fd = ::open(path.c_str(), (needsRw ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0) | O_CLOEXEC, 0644);
    // An exclusive read-only open whose read-write open failed retries read-only.
    if (fd < 0 && !wantsWrite && needsRw) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    struct stat st{};
    // A directory opens as a descriptor but is refused here with the EISDIR mapping.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Fail(EISDIR);
        return;
    }
    // Creation always takes the exclusive share, and the truncation comes after it, so a file that
    // another open holds is never emptied.
    if (!TakeShare(fd, create ? 0x10 : sharing, wantsWrite)) {
        ::close(fd);
        SetLastError(wmcore::kErrorSharingViolation);
        SetPendingIOResult(wmcore::kErrorSharingViolation);
        return;
    }
    if (create && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        Fail(err);
        return;
    }
    f.fd = fd;
    f.recordSize = recordSize;
    // Creation gives output mode and access 2 gives in/out; anything else, access 1 included,
    // gives input mode, which later refuses writes.
    f.mode = create ? RecordMode::kOutput : (access == 2 ? RecordMode::kInOut : RecordMode::kInput);
    SetPendingIOResult(0);
}

}  // namespace

// The destructor closes without touching the pending result.
RecordFile::~RecordFile() { CloseQuietly(*this); }

// 0x12 is access 2 with exclusive sharing 0x10.
void WinRewrite(RecordFile& f, std::uint16_t recordSize) { Open(f, recordSize, true, 0x12); }

void WinReset(RecordFile& f, std::uint16_t recordSize) { Open(f, recordSize, false, DefaultOpenMode()); }

void WinBlockRead(RecordFile& f, void* buffer, std::uint32_t count, std::uint32_t* done) {
    if (done) *done = 0;
    if (!CheckOpen(f)) return;
    const std::size_t total = static_cast<std::size_t>(count) * f.recordSize;
    int err = 0;
    const std::size_t got = wmcore::ReadFully(f.fd, buffer, total, err);
    if (err) SetLastError(wmcore::WinErrorFromErrno(err));
    if (got == 0) {
        // Nothing read: the thread's last error (0 at the end of the file) becomes the result.
        SetPendingIOResult(err ? wmcore::WinErrorFromErrno(err) : LastError());
        return;
    }
    const std::size_t whole = got / f.recordSize;
    // A partial trailing record is handed back by seeking: with recordSize 10 and 25 bytes read,
    // `done` is 2 and the position moves back 5 bytes.
    if (whole * f.recordSize != got) ::lseek(f.fd, -static_cast<off_t>(got - whole * f.recordSize), SEEK_CUR);
    if (done) *done = static_cast<std::uint32_t>(whole);
    SetPendingIOResult(0);
}

void WinBlockWrite(RecordFile& f, const void* buffer, std::uint32_t count, std::uint32_t* done) {
    if (done) *done = 0;
    if (!CheckOpen(f)) return;
    if (f.mode == RecordMode::kInput) {
        SetLastError(wmcore::kErrorAccessDenied);
        SetPendingIOResult(wmcore::kErrorAccessDenied);
        return;
    }
    const std::size_t total = static_cast<std::size_t>(count) * f.recordSize;
    int err = 0;
    const std::size_t put = wmcore::WriteFully(f.fd, buffer, total, err);
    if (err) SetLastError(wmcore::WinErrorFromErrno(err));
    // A partial write counts only whole records and does not seek back; a count of 0 succeeds.
    if (put == 0 && total > 0) {
        SetPendingIOResult(LastError());
        return;
    }
    if (done) *done = static_cast<std::uint32_t>(put / f.recordSize);
    SetPendingIOResult(0);
}

void WinCloseFile(RecordFile& f) {
    // Closing a file that is not open succeeds.
    if (f.fd < 0) {
        f.mode = RecordMode::kClosed;
        SetPendingIOResult(0);
        return;
    }
    const int r = ::close(f.fd);
    f.fd = -1;
    f.mode = RecordMode::kClosed;
    if (r != 0)
        Fail(errno);
    else
        SetPendingIOResult(0);
}

std::int64_t WinFilePos(RecordFile& f) {
    if (!CheckOpen(f)) return 0;
    const off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0) {
        Fail(errno);
        return 0;
    }
    SetPendingIOResult(0);
    // Byte offsets are divided into whole records, so 25 bytes with recordSize 10 give position 2.
    return pos / f.recordSize;
}

void WinSeek(RecordFile& f, std::int64_t record) {
    if (!CheckOpen(f)) return;
    // A negative record number fails as EINVAL without seeking.
    if (record < 0 || ::lseek(f.fd, static_cast<off_t>(record) * f.recordSize, SEEK_SET) < 0) {
        Fail(record < 0 ? EINVAL : errno);
        return;
    }
    SetPendingIOResult(0);
}

std::int64_t WinFileSize(RecordFile& f) {
    struct stat st{};
    return StatOpen(f, st) ? st.st_size / f.recordSize : 0;
}

// Compares whole-record counts, so with 25 bytes of size-10 records and position 2 this is true
// although 5 bytes remain; the pending result ends as WinFilePos left it.
bool WinEof(RecordFile& f) {
    const std::int64_t size = WinFileSize(f);
    const std::int64_t pos = WinFilePos(f);
    return size == pos;
}

void WinTruncate(RecordFile& f) {
    if (!CheckOpen(f)) return;
    // The file is cut at the current byte position, not at a record boundary.
    const off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f.fd, pos) != 0) {
        Fail(errno);
        return;
    }
    SetPendingIOResult(0);
}

std::uint32_t WinGetFileDate(RecordFile& f) {
    struct stat st{};
    return StatOpen(f, st) ? UnixTimeToDos(st.st_mtime) : 0;
}

void WinSetFileDate(RecordFile& f, std::uint32_t dosDateTime) {
    if (!CheckOpen(f)) return;
    const auto t = DosToUnixTime(dosDateTime);
    struct timespec times[2];
    // Access and modification times are both set to the DOS time, in whole seconds.
    times[0].tv_sec = times[1].tv_sec = t;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (::futimens(f.fd, times) != 0) {
        Fail(errno);
        return;
    }
    SetPendingIOResult(0);
}

}  // namespace store
