#include "outside/wmcore/message_numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "common/clock.h"
#include "common/record.h"
#include "compat/win/file_lock.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr double kDos1980 = 29221.0;  // 1980-01-01 as a TDateTime
constexpr std::uint32_t kSeedLimit = 0xF0000000u;

// Where a counter is missing or damaged, counting starts at the seconds since 1980: ahead of the
// numbers a lost counter handed out unless the office drew more than one a second on average.
std::uint32_t SeedFromClock() {
    const double seconds = (common::GetClock().Now() - kDos1980) * 86400.0;
    if (!(seconds >= 1.0)) return 1;
    if (seconds >= kSeedLimit) return kSeedLimit;
    return static_cast<std::uint32_t>(seconds);
}

// Blocks until this open file description holds the write lock on the counter bytes; the lock goes
// with the description when the handle is closed.
bool LockCounter(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = static_cast<off_t>(kMessageNumberFileSize);
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

bool DrawMessageNumber(std::string_view configDir, std::uint32_t& number) {
    std::string path(configDir);
    if (path.empty()) return false;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    path += kMessageNumberFile;
    win::FileHandle file =
        win::FileHandle::Open(path, win::Access::kReadWrite, win::ShareMode::kDenyNone, win::Disposition::kOpenAlways);
    if (!file || !LockCounter(file.fd())) return false;
    std::array<std::uint8_t, kMessageNumberFileSize> bytes{};
    const ssize_t got = ::pread(file.fd(), bytes.data(), bytes.size(), 0);
    if (got < 0) return false;
    std::uint32_t last = 0;
    const common::RecordView v(bytes);
    if (static_cast<std::size_t>(got) == bytes.size() && v.U32(0) == ~v.U32(4))
        last = v.U32(0);
    else
        last = SeedFromClock() - 1;
    std::uint32_t next = last + 1;
    if (next == 0) next = 1;  // 0 means "no number" in an envelope
    common::RecordWriter w(bytes);
    w.U32(0, next);
    w.U32(4, ~next);
    if (::pwrite(file.fd(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return false;
    if (::fdatasync(file.fd()) != 0) return false;
    number = next;
    return true;
}

bool wmNewMessageNumber(std::uint32_t& number) { return DrawMessageNumber(wmGetLaunchDir(), number); }

}  // namespace wmcore
