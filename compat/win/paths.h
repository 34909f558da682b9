#pragma once
// Windows paths on a POSIX file system. Drive letters map to folders of the data root
// (DataRoot()/drives/<letter>), backslashes become slashes, and every existing component of a path is
// found case-insensitively (so "msvyx.ini" finds a file stored as "MSVYX.INI"); components that do not
// exist yet keep the spelling they were given. UNC names (\\server\share\...) go through a share table
// kept under the data root (DataRoot()/network/shares.ini), which also holds the mapped network drives;
// tests and the network stand-ins fill it. Native POSIX paths are accepted everywhere a Windows path is.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "compat/win/types.h"

namespace win {

namespace fs = std::filesystem;

// DataRoot()/drives/<lower-case letter>; only C: is created (on first use of a C: path).
fs::path DriveFolder(char letter);

// Turns a Windows or POSIX path into the POSIX path of the file, matching existing components
// case-insensitively. Relative paths stay relative (to the process's current folder). A UNC path
// whose share is unknown, or a drive letter outside A..Z, yields nullopt.
std::optional<fs::path> ToNativePath(std::string_view path);
// As ToNativePath, but an unmappable path gives the empty path, which every file operation refuses.
fs::path NativePath(std::string_view path);
// Matches each existing component of a POSIX path case-insensitively.
fs::path ResolveCase(const fs::path& path);
// The Windows spelling of a POSIX path: "C:\..." for paths under a drive folder, the UNC name for
// share folders, else the POSIX path as it is (which ToNativePath takes back unchanged).
std::string ToWindowsPath(const fs::path& native);

// Path helpers with Windows rules (both separators accepted).
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);   // with the trailing separator
std::string ExtractFileExt(std::string_view path);    // with the dot, "" when none
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingBackslash(std::string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);
bool SameText(std::string_view a, std::string_view b);  // case-insensitive (Czech letters too)

// The share table. `target` is the POSIX folder that \\server\share stands for.
void AddShare(std::string_view server, std::string_view share, const fs::path& target);
void RemoveShare(std::string_view server, std::string_view share);
std::optional<fs::path> ShareFolder(std::string_view server, std::string_view share);
struct ShareEntry {
    std::string server, share;
    fs::path target;
};
std::vector<ShareEntry> ListShares();

// Network drives: a letter mapped to "\\server\share" (WNetAddConnection style).
LONG MapNetworkDrive(char letter, std::string_view unc);  // ERROR_BAD_NET_NAME when the share is unknown
LONG UnmapNetworkDrive(char letter);
std::optional<std::string> NetworkDriveTarget(char letter);

// Whether a path lies on the network: a UNC name or a mapped network drive.
bool IsNetworkPath(std::string_view path);

enum class DriveType : UINT {
    kUnknown = 0, kNoRootDir = 1, kRemovable = 2, kFixed = 3, kRemote = 4, kCdRom = 5, kRamDisk = 6
};
// "C:\" and the like: fixed when the drive folder exists, remote when mapped, else no root.
DriveType GetDriveType(std::string_view root);

// The Windows and system folders: "C:\WINDOWS" and "C:\WINDOWS\SYSTEM32" (the POSIX folders are
// created on first use), and the temporary folder "C:\TEMP\".
std::string GetWindowsDirectory();
std::string GetSystemDirectory();
std::string GetTempPath();

// GetTempFileName: "<dir>\<prefix up to 3 chars><hex>.TMP". With `unique` 0 a fresh name is found and
// the file is created empty; otherwise the name is built from `unique` and nothing is created.
std::optional<std::string> GetTempFileName(std::string_view dir, std::string_view prefix, UINT unique = 0);

// Free and total bytes of the file system that holds `path` (statvfs). SetFreeSpaceOverride makes every
// query answer the given free space (a full disk is 0) until it is reset with nullopt.
struct DiskSpace {
    std::uint64_t freeBytes = 0, totalBytes = 0;
};
std::optional<DiskSpace> GetDiskFreeSpace(std::string_view path);
void SetFreeSpaceOverride(std::optional<std::uint64_t> freeBytes);

// File operations on Windows paths; failures set the last error (win::GetLastError).
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
bool CreateDirectory(std::string_view path);      // one level, fails when it exists
bool ForceDirectories(std::string_view path);     // with parents
bool RemoveDirectory(std::string_view path);      // empty folders only
bool DeleteFile(std::string_view path);
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
// MoveFileEx with MOVEFILE_REPLACE_EXISTING when `replace`; a move within one file system is a rename.
bool MoveFile(std::string_view from, std::string_view to, bool replace = false);
// Replaces `path` with `data` through a temporary file and a rename (common/atomic_file.h).
bool WriteFileReplace(std::string_view path, std::string_view data);
// Names of the entries of a folder that match a DOS wildcard ("*.ZAS", "MSG?????.*"), case-insensitively.
std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern, bool directories = false);
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace win
