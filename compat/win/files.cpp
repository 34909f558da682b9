// File operations on Windows paths: existence, folders, copy and move, safe replacement, wildcards,
// temporary names and free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "compat/win/fold.h"
#include "compat/win/paths.h"
#include "compat/win/system.h"

namespace win {
namespace {

// Guards freeSpaceOverride, which SetFreeSpaceOverride writes and GetDiskFreeSpace reads from any
// thread.
std::mutex freeSpaceMutex;
std::optional<std::uint64_t> freeSpaceOverride;

bool Fail(LONG err) {
    SetLastError(static_cast<DWORD>(err));
    return false;
}

// Reads errno, so it must follow the failing call directly.
bool FailErrno() { return Fail(ErrnoToWin32(errno)); }

bool FailEc(const std::error_code& ec) { return Fail(ErrnoToWin32(ec.value())); }

// Converts a path and sets ERROR_BAD_NETPATH when that fails, leaving the caller only to return
// false.
std::optional<fs::path> Native(std::string_view path) {
    auto p = ToNativePath(path);
    if (!p) SetLastError(ERROR_BAD_NETPATH);
    return p;
}

// Moves with rename(2); "replace" false refuses an existing target in the same step.
int Rename(const fs::path& from, const fs::path& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str());
    // RENAME_NOREPLACE makes the check for an existing target and the move one step; an existing
    // target fails with EEXIST.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

bool CopyReplacing(const fs::path& from, const fs::path& to, bool replace) {
    // Copy beside the target, then rename, so the target is either the old file or a whole copy.
    char suffix[32];
    // The temporary copy sits in the target's folder, so the rename stays within one file system;
    // "/d/a.txt" is copied to "/d/.a.txt.<8 hex digits>.tmp~".
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp~", common::GetRandom().Next32());
    const fs::path tmp = to.parent_path() / ("." + to.filename().string() + suffix);
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return FailEc(ec);
    }
    if (Rename(tmp, to, replace) != 0) {
        // errno is saved before fs::remove, which may change it.
        const int err = errno;
        fs::remove(tmp, ec);
        // When replace is false and the target exists, the copy is removed and ERROR_FILE_EXISTS
        // is set.
        return Fail(err == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWin32(err));
    }
    return true;
}

}  // namespace

// Directories and paths that cannot be converted report false, and no error is set.
bool FileExists(std::string_view path) {
    auto p = ToNativePath(path);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec);
}

bool DirectoryExists(std::string_view path) {
    auto p = ToNativePath(path);
    std::error_code ec;
    return p && fs::is_directory(*p, ec);
}

bool CreateDirectory(std::string_view path) {
    auto p = Native(path);
    if (!p) return false;
    // Makes one level only; a missing parent or an existing folder fails with the mapped errno.
    if (::mkdir(p->c_str(), 0755) != 0) return FailErrno();
    return true;
}

bool ForceDirectories(std::string_view path) {
    auto p = Native(path);
    if (!p) return false;
    std::error_code ec;
    // Creates every missing level; a folder that already exists is not an error.
    fs::create_directories(*p, ec);
    if (ec) return FailEc(ec);
    return true;
}

bool RemoveDirectory(std::string_view path) {
    auto p = Native(path);
    if (!p) return false;
    // rmdir removes only empty folders.
    if (::rmdir(p->c_str()) != 0) return FailErrno();
    return true;
}

bool DeleteFile(std::string_view path) {
    auto p = Native(path);
    if (!p) return false;
    std::error_code ec;
    // Directories are refused with ERROR_ACCESS_DENIED before unlink is tried.
    if (fs::is_directory(*p, ec)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(p->c_str()) != 0) return FailErrno();
    return true;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    auto src = Native(from);
    auto dst = Native(to);
    if (!src || !dst) return false;
    std::error_code ec;
    // Only regular files are copied; a missing source or a directory gives ERROR_FILE_NOT_FOUND.
    if (!fs::is_regular_file(*src, ec)) return Fail(ERROR_FILE_NOT_FOUND);
    return CopyReplacing(*src, *dst, !failIfExists);
}

bool MoveFile(std::string_view from, std::string_view to, bool replace) {
    auto src = Native(from);
    auto dst = Native(to);
    if (!src || !dst) return false;
    // A plain rename is tried first; within one file system the move is then a single step.
    if (Rename(*src, *dst, replace) == 0) return true;
    // An existing target with replace false gives ERROR_ALREADY_EXISTS here, while CopyFile
    // reports ERROR_FILE_EXISTS.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // Only EXDEV, a target on another file system, falls back to copy and delete.
    if (errno != EXDEV) return FailErrno();
    std::error_code ec;
    if (!fs::is_regular_file(*src, ec)) return Fail(ERROR_ACCESS_DENIED);
    if (!CopyReplacing(*src, *dst, replace)) return false;
    // The source is removed after the copy is in place; a failed removal still counts as success.
    fs::remove(*src, ec);
    return true;
}

bool WriteFileReplace(std::string_view path, std::string_view data) {
    auto p = Native(path);
    if (!p) return false;
    // WriteFileAtomic's error code is non-zero on failure.
    if (auto ec = common::WriteFileAtomic(*p, data)) return FailEc(ec);
    return true;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    // "*.*" means every name, with or without an extension, as in DOS.
    if (pattern == "*.*" || pattern == "*") return true;
    // Both sides are case-folded, so "*.TXT" matches "a.txt".
    const std::string n = FoldCase(name), p = FoldCase(pattern);
    std::size_t ni = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        // Greedy matching that remembers the last '*': on a mismatch the star takes one more name
        // character and matching resumes after it. "report.txt" against "r*.t?t" lets the star
        // take "epor" before ".t?t" matches.
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && (p[pi] == '*' || (p[pi] == '.' && pi + 1 == p.size()))) ++pi;
    return pi == p.size();
}

std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern, bool directories) {
    std::vector<std::string> out;
    auto p = ToNativePath(dir);
    if (!p) return out;
    std::error_code ec;
    // An empty native path lists the current folder; an iteration error ends the listing with what
    // was found so far.
    for (auto it = fs::directory_iterator(p->empty() ? fs::path(".") : *p, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec2;
        if (it->is_directory(ec2) != directories) continue;
        const std::string name = it->path().filename().string();
        if (name.ends_with(".tmp~")) continue;  // half-written replacements of other writers
        if (MatchesWildcard(name, pattern)) out.push_back(name);
    }
    // Bare names, not full paths, sorted by byte value.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> GetTempFileName(std::string_view dir, std::string_view prefix, UINT unique) {
    // At most three prefix characters; prefix "abcd" with unique 0x12345 gives
    // "<dir>\abc2345.TMP", since only the low 16 bits are used.
    const std::string base = IncludeTrailingBackslash(dir) + std::string(prefix.substr(0, 3));
    auto name = [&](UINT n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X.TMP", n & 0xFFFF);
        return base + hex;
    };
    // A non-zero unique only builds the name: the file is not created and the folder is not
    // checked.
    if (unique != 0) return name(unique);
    auto folder = ToNativePath(dir);
    if (!folder) {
        SetLastError(ERROR_BAD_NETPATH);
        return std::nullopt;
    }
    // Starts at a value from ticks and process id, then walks all 65536 values with wraparound,
    // skipping 0.
    UINT start = (GetTickCount() ^ GetCurrentProcessId()) & 0xFFFF;
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT n = (start + i) & 0xFFFF;
        if (n == 0) continue;
        const std::string candidate = name(n);
        const fs::path native = NativePath(candidate);
        // O_EXCL reserves the name; the empty file stays on disk for the caller.
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Any error other than an existing name stops the search at once.
        if (errno != EEXIST) {
            SetLastError(static_cast<DWORD>(ErrnoToWin32(errno)));
            return std::nullopt;
        }
    }
    // Every name from 1 to FFFF already exists.
    SetLastError(ERROR_FILE_EXISTS);
    return std::nullopt;
}

std::optional<DiskSpace> GetDiskFreeSpace(std::string_view path) {
    auto p = ToNativePath(path);
    if (!p) {
        SetLastError(ERROR_BAD_NETPATH);
        return std::nullopt;
    }
    // The drive folder itself may not exist yet: ask the nearest folder that does.
    fs::path probe = p->empty() ? fs::path(".") : *p;
    std::error_code ec;
    // Walks up to the nearest existing folder; the loop stops at a path whose parent is itself.
    while (!fs::exists(probe, ec) && probe.has_parent_path() && probe != probe.parent_path())
        probe = probe.parent_path();
    struct statvfs st{};
    if (::statvfs(probe.c_str(), &st) != 0) {
        SetLastError(static_cast<DWORD>(ErrnoToWin32(errno)));
        return std::nullopt;
    }
    // Free space uses f_bavail, the blocks available to unprivileged users, so it may be less than
    // the blocks actually free.
    DiskSpace space{static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize,
                    static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize};
    std::lock_guard lock(freeSpaceMutex);
    // The override replaces only the free byte count; the second field keeps the real value.
    if (freeSpaceOverride) space.freeBytes = *freeSpaceOverride;
    return space;
}

void SetFreeSpaceOverride(std::optional<std::uint64_t> freeBytes) {
    std::lock_guard lock(freeSpaceMutex);
    freeSpaceOverride = freeBytes;
}

}  // namespace win
