#pragma once
// Windows error numbers of the file layer. The store reports file failures as the numbers its
// callers know from Windows (2 not found, 5 access denied, 32 sharing violation, 112 disk full ...),
// so errno values are translated at the edge, together with the system's message text of each.
#include <string>

namespace wmcore {

inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorGenFailure = 31;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorLockViolation = 33;
inline constexpr int kErrorHandleEof = 38;
inline constexpr int kErrorFileExists = 80;
inline constexpr int kErrorInvalidParameter = 87;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorFileNotOpen = 103;  // runtime: operation on a closed file

int WinErrorFromErrno(int err);
// The system's message text of a Windows error number ("" for 0 is never asked; unknown numbers
// get a generic text that names the number).
std::string WinErrorMessage(int code);

}  // namespace wmcore
