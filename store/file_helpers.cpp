/*
 * Wraps std::filesystem and the store core's file layer for store-style paths. A mask is split
 * into a host directory and a file pattern, matched without regard to ASCII case, and the matches
 * are sorted so that "the first" is repeatable. Functions that open files go through RecordFile or
 * wmcore and set the shared default open mode first. Afterwards they either take the pending I/O
 * result or leave their own outcome in it.
 */
#include "store/file_helpers.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "common/atomic_file.h"
#include "compat/win/paths.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/win_errors.h"
#include "store/io_state.h"
#include "store/record_file.h"

namespace store {
namespace fs = std::filesystem;
namespace {

struct MaskParts {
    fs::path dir;
    std::string mask;
};

MaskParts SplitMask(std::string_view mask) {
    // A backslash, slash or drive colon separates directory from pattern. For example, "C:*.TXT"
    // gives directory "C:" and mask "*.TXT"; the directory keeps its separator.
    const auto slash = mask.find_last_of("\\/:");
    MaskParts out;
    if (slash == std::string_view::npos) {
        out.dir = ".";
        out.mask = std::string(mask);
    } else {
        out.dir = wmcore::HostPath(mask.substr(0, slash + 1));
        out.mask = std::string(mask.substr(slash + 1));
    }
    return out;
}

// Matching regular files of a mask, in name order so that "the first" is stable.
std::vector<fs::path> MatchingFiles(std::string_view mask) {
    const MaskParts parts = SplitMask(mask);
    std::vector<fs::path> out;
    std::error_code ec;
    // An unreadable directory or a failing step ends the listing quietly with whatever was
    // collected. Entries whose type cannot be read are skipped.
    for (auto it = fs::directory_iterator(parts.dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        if (MatchesMask(it->path().filename().string(), parts.mask)) out.push_back(it->path());
    }
    // All paths share one directory, so this orders by file name, comparing byte by byte with case
    // significant.
    std::sort(out.begin(), out.end());
    return out;
}

bool MatchFrom(std::string_view name, std::string_view mask) {
    if (mask.empty()) return name.empty();
    // A star tries every split of the remaining name, including the empty one. So "*" matches ""
    // and "A*C" matches "AC"; each extra star multiplies the tries.
    if (mask[0] == '*') {
        for (std::size_t i = 0; i <= name.size(); ++i)
            if (MatchFrom(name.substr(i), mask.substr(1))) return true;
        return false;
    }
    if (name.empty()) return false;
    // Under the default C locale, tolower folds only ASCII letters, so accented Windows-1250
    // letters must match case exactly.
    if (mask[0] != '?' && std::tolower(static_cast<unsigned char>(mask[0])) !=
                              std::tolower(static_cast<unsigned char>(name[0])))
        return false;
    return MatchFrom(name.substr(1), mask.substr(1));
}

}  // namespace

bool ShortFileExists(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(wmcore::HostPath(path), ec);
}

bool ShortDirectoryExists(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(wmcore::HostPath(path), ec);
}

bool ShortForceDirectories(std::string_view path) {
    std::string translated = wmcore::wmTranslatePath(path);
    // Dropping the trailing backslash can leave nothing, as with a bare "\", and that path is
    // refused.
    if (!translated.empty() && translated.back() == '\\') translated.pop_back();
    if (translated.empty()) return false;
    std::error_code ec;
    const auto host = wmcore::HostPath(translated);
    fs::create_directories(host, ec);
    // Success is judged by the directory existing afterwards, so a directory that already existed
    // also gives true.
    return fs::is_directory(host, ec);
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // "*.*" needs this shortcut: MatchFrom alone would demand a dot in the name.
    if (mask == "*.*" || mask == "*") return true;
    // "NAME.*" also matches a name without an extension, as on Windows.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
        MatchFrom(name, mask.substr(0, mask.size() - 2)))
        return true;
    return MatchFrom(name, mask);
}

bool DeleteFilesByMask(std::string_view mask) {
    bool failed = false;
    for (const auto& p : MatchingFiles(mask)) {
        std::error_code ec;
        // remove returns false both on an error and on a file that is already gone; both count as
        // failure, and the loop still tries the remaining files.
        if (!fs::remove(p, ec)) failed = true;
    }
    return failed;
}

std::uint64_t FindFileSize(std::string_view mask) {
    const auto files = MatchingFiles(mask);
    std::error_code ec;
    if (files.empty()) return 0;
    const auto size = fs::file_size(files.front(), ec);
    return ec ? 0 : size;
}

std::uint32_t FindFileDate(std::string_view mask) {
    const auto files = MatchingFiles(mask);
    if (files.empty()) return 0;
    RecordFile f(files.front().string());
    // The open mode is swapped only around the open and then restored, so the caller's default
    // survives, unlike in the other functions here.
    const auto saved = DefaultOpenMode();
    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(f, 1);
    SetDefaultOpenMode(saved);
    if (TakeIOResult() != 0) return 0;
    const std::uint32_t date = WinGetFileDate(f);
    WinCloseFile(f);
    // The close result is discarded so the pending result stays clear; the date read is still
    // returned.
    TakeIOResult();
    return date;
}

std::int64_t GetFileSizeByName(std::string_view path) {
    SetDefaultOpenMode(kOpenReadShareAll);
    wmcore::WmFile f{std::string(path)};
    wmcore::wmReset(f, 1, (DefaultOpenMode() & 0x0F) != 0 ? 1 : 0);
    SetPendingIOResult(wmcore::wmIOResult());
    // On a failed open the error stays pending for the caller to inspect.
    if (PendingIOResult() != 0) return 0;
    const std::int64_t size = wmcore::wmFileSize(f);
    wmcore::wmClose(f);
    SetPendingIOResult(wmcore::wmIOResult());
    return size < 0 ? 0 : size;
}

bool SetFileNormalAttribute(std::string_view path) {
    // Attribute bits other than read-only have no counterpart here; the file only has to exist.
    return ShortFileExists(path);
}

void ShortEraseFile(std::string_view path) {
    const auto host = wmcore::HostPath(path);
    // A failed unlink's errno is turned into a Windows error number and stored both as the last
    // error and as the pending result.
    if (::unlink(host.c_str()) == 0) {
        SetPendingIOResult(0);
    } else {
        const int code = wmcore::WinErrorFromErrno(errno);
        SetLastError(code);
        SetPendingIOResult(code);
    }
}

bool SetFileDateByName(std::string_view path, std::uint32_t dosDateTime) {
    RecordFile f{std::string(path)};
    SetDefaultOpenMode(kOpenReadWriteShareAll);
    WinReset(f, 1);
    if (TakeIOResult() != 0) return false;
    WinSetFileDate(f, dosDateTime);
    bool ok = TakeIOResult() == 0;
    WinCloseFile(f);
    // A failed close also fails the call, even when setting the date worked.
    ok = TakeIOResult() == 0 && ok;
    return ok;
}

std::uint64_t DiskFreeOfPath(std::string_view path) {
    // An empty path means the current directory. A failed query gives 0 free bytes.
    const auto space = win::GetDiskFreeSpace(path.empty() ? std::string_view(".") : path);
    return space ? space->freeBytes : 0;
}

std::uint64_t DiskFreeOfDrive(int drive) {
    // Drive numbers map to letters from 'A'. For example, 3 gives 'C' and the root "C:\\"; numbers
    // above 26 have no letter.
    if (drive <= 0) return DiskFreeOfPath(".");
    if (drive > 26) return 0;
    const char letter = static_cast<char>('A' + drive - 1);
    std::error_code ec;
    if (!fs::is_directory(wmcore::DriveRoot(letter), ec)) return 0;
    return DiskFreeOfPath(std::string(1, letter) + ":\\");
}

bool CopyFileWhole(std::string_view from, std::string_view to) {
    const auto bytes = common::ReadFileBytes(wmcore::HostPath(from));
    // Success needs the whole source read and WriteFileAtomic to return a false value.
    return bytes && !common::WriteFileAtomic(wmcore::HostPath(to), *bytes);
}

void RotateFileBackups(std::string_view dir, std::string_view fileName, int generations) {
    std::string base(dir);
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    const std::string name(fileName);
    const std::size_t dot = name.find('.');
    // The stem runs up to the first dot, and only two extension characters are kept, so the
    // generation number replaces the third. For example, "MVYX.EMI" gives MVYX.EM1, and generation
    // 10 gives MVYX.EM10.
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext2 = dot == std::string::npos ? std::string() : name.substr(dot + 1, 2);
    auto generation = [&](int k) { return base + stem + "." + ext2 + std::to_string(k); };
    // Copies run from the oldest generation down, so each target is written before its source is
    // overwritten. With 3 generations the order is EM2→EM3, EM1→EM2, then the file itself→EM1;
    // zero or fewer generations copy nothing.
    for (int k = generations - 1; k >= 0; --k) {
        const std::string from = k == 0 ? base + name : generation(k);
        if (ShortFileExists(from)) (void)CopyFileWhole(from, generation(k + 1));
    }
}

}  // namespace store
