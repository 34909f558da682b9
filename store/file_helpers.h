#pragma once
// File-system helpers over store paths (drive letters, backslashes, names found without regard to
// case). None of them reports errors other than by its result.
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

bool ShortFileExists(std::string_view path);
bool ShortDirectoryExists(std::string_view path);
// Translates the path through the core, drops a trailing "\" and creates every missing level.
bool ShortForceDirectories(std::string_view path);
// Windows wildcard match of a file name ("*", "?"), without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask);
// Deletes every file matching the mask in the mask's directory; true when a deletion failed.
bool DeleteFilesByMask(std::string_view mask);
// Size, or DOS date-time, of the first file matching; 0 when none.
std::uint64_t FindFileSize(std::string_view mask);
std::uint32_t FindFileDate(std::string_view mask);
// Size of a named file opened read-only through the store core's file layer; 0 when it cannot be opened.
std::int64_t GetFileSizeByName(std::string_view path);
bool SetFileNormalAttribute(std::string_view path);
// The result is left as the pending I/O result.
void ShortEraseFile(std::string_view path);
bool SetFileDateByName(std::string_view path, std::uint32_t dosDateTime);
// Copies a whole file over another through a temporary file, so a copy is never half written.
bool CopyFileWhole(std::string_view from, std::string_view to);
// Numbered backups of `dir` + `fileName` ("MVYX.EMI": MVYX.EM1 newest .. MVYX.EM<generations>): each
// existing generation moves one up (the last is overwritten), the file itself becomes generation 1.
// A copy that fails is passed over: the rotation never stops the save that follows it.
void RotateFileBackups(std::string_view dir, std::string_view fileName, int generations);
// Free bytes of a drive: 0 the current drive, 1 A:, 3 C: ...
std::uint64_t DiskFreeOfDrive(int drive);
// Free bytes of the file system that holds `path` (or its nearest existing parent).
std::uint64_t DiskFreeOfPath(std::string_view path);

}  // namespace store
