/*
 * Opens files with Windows access and share modes, using open file description locks on marker
 * bytes as the shared record of who has a file open for what. Open marks its access and denials,
 * then looks for conflicting marks held by other descriptions; read-write opens hold a guard byte
 * while doing so. Closing the descriptor drops every mark and range lock at once. Read, Write,
 * Seek and the range locks wrap the POSIX calls and report failures through SetLastError in
 * Windows error codes. IsFileInUse probes the same markers from a separate descriptor.
 */
#include "compat/win/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "compat/win/paths.h"
#include "compat/win/system.h"

namespace win {
namespace {

// Marker bytes far beyond any real data. Every open holds read locks on the markers of its access and
// of what it denies; an open conflicts when another open description holds a marker that it must not
// meet. The guard byte makes check-and-mark one step among openers that can take a write lock.
constexpr off_t kMarkerBase = 0x7FFFFFFF00000100LL;
// Byte ranges of callers stay below the bytes that writers of whole files lock (locked_update.cpp).
constexpr off_t kRangeLimit = 0x7FFFFFFF00000000LL;
// Each marker is one byte; a read lock on it says "this open has this access" or "this open denies
// this", and read locks of many opens coexist.
constexpr off_t kReadAccess = kMarkerBase + 0;
constexpr off_t kWriteAccess = kMarkerBase + 1;
constexpr off_t kDenyReadMark = kMarkerBase + 2;
constexpr off_t kDenyWriteMark = kMarkerBase + 3;
constexpr off_t kGuard = kMarkerBase + 4;

// Retries on EINTR only; with wait false a conflicting lock makes it return false at once, with
// wait true it blocks until the lock is granted.
bool SetLock(int fd, short type, off_t start, off_t len, bool wait) {
    struct flock lk{};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = start;
    lk.l_len = len;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lk) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Whether an open description other than fd's holds a lock on the byte.
bool HeldByOthers(int fd, off_t at, off_t len = 1) {
    // Probing with a write lock finds any lock of another description, read or write, because a
    // write lock conflicts with both; locks of fd's own description never conflict.
    struct flock lk{};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = at;
    lk.l_len = len;
    // Errors count as "held", so an open fails rather than sharing a file it cannot check.
    if (::fcntl(fd, F_OFD_GETLK, &lk) != 0) return true;  // cannot tell: assume the worst
    return lk.l_type != F_UNLCK;
}

// kReadWrite has both bits, so it tests true for kRead and for kWrite.
bool Has(Access a, Access bit) { return (static_cast<unsigned>(a) & static_cast<unsigned>(bit)) != 0; }

// Always returns false, so callers can write "return Fail(code)".
bool Fail(LONG err) {
    SetLastError(static_cast<DWORD>(err));
    return false;
}

}  // namespace

FileHandle::~FileHandle() { Close(); }

// The source is left with fd -1, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // Closing first releases the old descriptor's locks before the new one is taken over.
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

void FileHandle::Close() {
    // Setting -1 afterwards makes repeated Close calls and the destructor harmless.
    if (fd_ >= 0) ::close(fd_);  // releases every lock of this open description
    fd_ = -1;
}

FileHandle FileHandle::Open(std::string_view path, Access access, ShareMode share, Disposition disposition) {
    FileHandle h;
    auto native = ToNativePath(path);
    if (!native) {
        Fail(ERROR_BAD_NETPATH);
        return h;
    }
    // Write access opens O_RDWR rather than O_WRONLY because read locks on the markers need a
    // descriptor open for reading.
    int flags = O_CLOEXEC | (Has(access, Access::kWrite) ? O_RDWR : O_RDONLY);
    // No O_TRUNC here: truncation waits until the share check has passed.
    switch (disposition) {
    case Disposition::kOpenExisting:
    case Disposition::kTruncateExisting: break;
    case Disposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case Disposition::kCreateAlways:
    case Disposition::kOpenAlways: flags |= O_CREAT; break;
    }
    const int fd = ::open(native->c_str(), flags, 0644);
    if (fd < 0) {
        const int err = errno;
        std::error_code ec;
        // ENOENT with a missing parent folder reports ERROR_PATH_NOT_FOUND; EEXIST comes from
        // O_EXCL under kCreateNew.
        if (err == ENOENT && native->has_parent_path() && !std::filesystem::is_directory(native->parent_path(), ec))
            Fail(ERROR_PATH_NOT_FOUND);
        else
            Fail(err == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWin32(err));
        return h;
    }
    h.fd_ = fd;
    h.path_ = *native;
    struct stat st{};
    // Opening a directory read-only succeeds on POSIX, so directories are refused here with
    // ERROR_ACCESS_DENIED.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        h.Close();
        Fail(ERROR_ACCESS_DENIED);
        return h;
    }

    const bool denyRead = share == ShareMode::kDenyAll || share == ShareMode::kDenyRead;
    const bool denyWrite = share == ShareMode::kDenyAll || share == ShareMode::kDenyWrite;
    // Only read-write descriptors can take the write-locked guard, and they wait for it, so
    // read-write openers run their mark-and-check one at a time.
    const bool guarded = (flags & O_RDWR) && SetLock(fd, F_WRLCK, kGuard, 1, true);
    // Mark first, then look: two racing openers without the guard may both fail, but never both win.
    bool ok = true;
    // Marks are non-blocking read locks; the markers themselves are never write-locked, so these
    // calls fail only on an error.
    if (Has(access, Access::kRead)) ok = ok && SetLock(fd, F_RDLCK, kReadAccess, 1, false);
    if (Has(access, Access::kWrite)) ok = ok && SetLock(fd, F_RDLCK, kWriteAccess, 1, false);
    if (denyRead) ok = ok && SetLock(fd, F_RDLCK, kDenyReadMark, 1, false);
    if (denyWrite) ok = ok && SetLock(fd, F_RDLCK, kDenyWriteMark, 1, false);
    // Example: A opens read-only with kDenyWrite and marks read and deny-write; B then asks for
    // write, finds A's deny-write mark, and gets ERROR_SHARING_VIOLATION.
    if (ok && Has(access, Access::kRead) && HeldByOthers(fd, kDenyReadMark)) ok = false;
    if (ok && Has(access, Access::kWrite) && HeldByOthers(fd, kDenyWriteMark)) ok = false;
    // The reverse check: this open's denial conflicts with access that earlier opens already hold.
    if (ok && denyRead && HeldByOthers(fd, kReadAccess)) ok = false;
    if (ok && denyWrite && HeldByOthers(fd, kWriteAccess)) ok = false;
    if (guarded) SetLock(fd, F_UNLCK, kGuard, 1, false);
    if (!ok) {
        // Closing the descriptor drops every mark this attempt set.
        h.Close();
        Fail(ERROR_SHARING_VIOLATION);
        return h;
    }
    // Truncate only once the share check has passed, so a refused open never harms the file.
    if ((disposition == Disposition::kCreateAlways || disposition == Disposition::kTruncateExisting) &&
        ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        h.Close();
        Fail(ErrnoToWin32(err));
        return h;
    }
    // Clears any error code left by the probes above, so a success reads as ERROR_SUCCESS.
    SetLastError(ERROR_SUCCESS);
    return h;
}

std::optional<std::size_t> FileHandle::Read(std::span<std::uint8_t> data) {
    if (fd_ < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    std::size_t done = 0;
    // Loops until the span is full or end of file; the count is shorter than the span only at end
    // of file, and 0 means the position was already there.
    while (done < data.size()) {
        const ssize_t n = ::read(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(ERROR_READ_FAULT);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool FileHandle::Write(std::span<const std::uint8_t> data) {
    if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
    std::size_t done = 0;
    // Partial writes are continued from where they stopped; a zero-byte write is treated as a full
    // device.
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(ErrnoToWin32(errno) == ERROR_DISK_FULL ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        }
        if (n == 0) return Fail(ERROR_DISK_FULL);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileHandle::Write(std::string_view data) {
    return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

bool FileHandle::Seek(std::int64_t offset) {
    if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
    // Negative offsets and lseek failures both give ERROR_INVALID_PARAMETER.
    if (offset < 0 || ::lseek(fd_, offset, SEEK_SET) < 0) return Fail(ERROR_INVALID_PARAMETER);
    return true;
}

// -1 when the handle is closed or lseek fails.
std::int64_t FileHandle::Position() const { return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR); }

std::int64_t FileHandle::Size() const {
    struct stat st{};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool FileHandle::Truncate() {
    if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
    // Cuts the file at the current position, so Seek must come first to choose where the file
    // ends.
    if (::ftruncate(fd_, Position()) != 0) return Fail(ErrnoToWin32(errno));
    return true;
}

bool FileHandle::Flush() {
    if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
    if (::fsync(fd_) != 0) return Fail(ErrnoToWin32(errno));
    return true;
}

bool FileHandle::LockRange(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
    // Written as "length > limit - offset" so the sum never overflows; offset limit-10 with length
    // 11 is refused because it would reach the marker area.
    if (length == 0 || offset >= static_cast<std::uint64_t>(kRangeLimit) ||
        length > static_cast<std::uint64_t>(kRangeLimit) - offset)
        return Fail(ERROR_INVALID_PARAMETER);
    // A read-only descriptor can take only read locks, so it locks with F_RDLCK; the HeldByOthers
    // check below still makes any overlap fail.
    const int mode = ::fcntl(fd_, F_GETFL) & O_ACCMODE;
    // Another handle's range is refused even when it belongs to this process, as on Windows.
    if (HeldByOthers(fd_, static_cast<off_t>(offset), static_cast<off_t>(length)))
        return Fail(ERROR_LOCK_VIOLATION);
    if (!SetLock(fd_, mode == O_RDONLY ? F_RDLCK : F_WRLCK, static_cast<off_t>(offset),
                 static_cast<off_t>(length), false))
        return Fail(ERROR_LOCK_VIOLATION);
    return true;
}

bool FileHandle::UnlockRange(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
    // Zero length is refused; with fcntl a zero length would mean "to the end of the file".
    if (length == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (!SetLock(fd_, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length), false))
        return Fail(ERROR_LOCK_VIOLATION);
    return true;
}

bool IsFileInUse(std::string_view path) {
    auto native = ToNativePath(path);
    if (!native) return false;
    // A fresh descriptor is its own open description, so every FileHandle's markers count as held
    // by others here.
    const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
    // A path that cannot be converted or opened reports false.
    if (fd < 0) return false;
    const bool used = HeldByOthers(fd, kReadAccess) || HeldByOthers(fd, kWriteAccess);
    ::close(fd);
    return used;
}

}  // namespace win
