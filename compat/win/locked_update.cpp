/*
 * Implements the locked read-modify-write and the file stamps declared in locked_update.h.
 * UpdateFileLocked runs in a loop. It opens the file, or, when the file is missing, first asks the
 * callback whether anything would be written and only then creates the file exclusively. It then
 * takes the write lock, checks that the name still points at the locked inode, reads the file,
 * calls the callback and replaces the file atomically. Each restart closes the descriptor, which
 * drops the lock.
 */
#include "compat/win/locked_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/atomic_file.h"

namespace win {
namespace {

// Every writer locks this same single byte, so writers queue on it whatever the size of the file.
constexpr off_t kUpdateLockOffset = 0x7FFFFFFF00000000LL;

std::error_code Errno() { return {errno, std::generic_category()}; }

FileStamp StampOfStat(const struct stat& st) {
    // Times become nanoseconds: 2 s and 5 ns give 2000000005.
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Closing the descriptor at scope exit also releases the OFD lock taken on it, so every loop
// iteration starts without the lock.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads from the current offset, which is 0 on a freshly opened descriptor; an interrupted read is
// retried, and any other error yields nullopt.
std::optional<std::string> ReadAll(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return StampOfStat(st);
}

std::error_code UpdateFileLocked(
    const std::filesystem::path& path,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& update) {
    // After 1000 restarts (lost creation races or files replaced while waiting), the call gives up
    // with resource_deadlock_would_occur.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Fd f;
        f.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        bool created = false;
        if (f.fd < 0 && errno == ENOENT) {
            // Nothing to lock yet: ask first whether anything would be written at all.
            auto content = update(std::nullopt);
            if (!content) return {};
            std::error_code ec;
            if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
            f.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (f.fd < 0 && errno == EEXIST) continue;  // another writer was quicker
            created = true;
        }
        if (f.fd < 0) return Errno();
        struct flock lk{};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = kUpdateLockOffset;
        lk.l_len = 1;
        while (::fcntl(f.fd, F_OFD_SETLKW, &lk) != 0) {
            if (errno != EINTR) return Errno();
        }
        struct stat held{}, named{};
        if (::fstat(f.fd, &held) != 0) return Errno();
        if (::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev)
            continue;  // replaced while we waited
        std::optional<std::string> old;
        // A file this call just created and that is still empty is reported as missing, so the
        // callback sees the same state it saw in its first call.
        if (!(created && held.st_size == 0)) {
            old = ReadAll(f.fd);
            if (!old) return Errno();
        }
        auto content = update(old);
        if (!content) {
            // The empty file made only to lock on must not stay behind.
            if (created) ::unlink(path.c_str());
            return {};
        }
        if (auto ec = common::WriteFileAtomic(path, *content)) {
            if (created) ::unlink(path.c_str());
            return ec;
        }
        return {};
    }
    return std::make_error_code(std::errc::resource_deadlock_would_occur);
}

}  // namespace win
