/*
 * Maps errno codes to Win32 error codes, keeps a last-error value for each thread, and sends the
 * tick counter and sleeping through common::GetClock() so the clock can be swapped. The computer
 * and user names each try an environment override first, then the system, then a fixed fallback.
 */
#include "compat/win/system.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "common/clock.h"
#include "compat/win/fold.h"

namespace win {
namespace {
// thread_local gives every thread its own last error, so a failure on one thread never changes
// what GetLastError reports on another.
thread_local DWORD lastError = 0;
}

// errno values without a case fall to ERROR_INVALID_FUNCTION; several errno values share one code,
// e.g. EROFS and EISDIR both give ERROR_ACCESS_DENIED.
LONG ErrnoToWin32(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EAGAIN:
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_INVALID_FUNCTION;
    }
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD err) { lastError = err; }

// The cast keeps only the low 32 bits of the millisecond count, so the value wraps to 0 after 2^32
// ms.
DWORD GetTickCount() { return static_cast<DWORD>(common::GetClock().TickMs()); }
std::uint64_t GetTickCount64() { return common::GetClock().TickMs(); }
void Sleep(DWORD ms) { common::GetClock().Sleep(std::chrono::milliseconds(ms)); }

std::string GetComputerName() {
    if (const char* env = std::getenv("MAILVYX_COMPUTERNAME"); env && *env) return UpperCase(env);
    char buf[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating NUL even if gethostname
    // truncates the name.
    if (::gethostname(buf, sizeof buf - 1) != 0) return "LOCALHOST";
    std::string name(buf);
    // Only the part before the first dot is kept, e.g. "box.lan" becomes "BOX".
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (name.size() > 15) name.resize(15);  // NetBIOS names are at most 15 characters
    return UpperCase(name.empty() ? "LOCALHOST" : name);
}

std::string GetUserName() {
    if (const char* env = std::getenv("MAILVYX_USERNAME"); env && *env) return env;
    struct passwd pw{};
    struct passwd* found = nullptr;
    char buf[4096];
    // When the passwd lookup fails or finds no entry, $USER is tried next and "user" last.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
    if (const char* env = std::getenv("USER"); env && *env) return env;
    return "user";
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
// SYS_gettid gives the kernel id of the calling thread, which differs from getpid() on any thread
// but the main one.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

}  // namespace win
