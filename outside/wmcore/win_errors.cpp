/*
 * Translates errno values into the Windows error numbers declared in the header, and gives each
 * such number its message text. Several errno values collapse onto one number: EACCES, EPERM,
 * EISDIR and EROFS all become access denied, 5. The mapping therefore cannot be reversed, and any
 * errno without a case becomes the general failure number 31.
 */
#include "outside/wmcore/win_errors.h"

#include <cerrno>

namespace wmcore {

int WinErrorFromErrno(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return kErrorAccessDenied;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case EBADF: return kErrorInvalidHandle;
        case ENOMEM: return kErrorNotEnoughMemory;
        // Both a busy resource and a would-block result become sharing violation, 32.
        case EAGAIN:
        case EBUSY: return kErrorSharingViolation;
        case EEXIST: return kErrorFileExists;
        case EINVAL:
        case ENAMETOOLONG: return kErrorInvalidParameter;
        // No space, file too big and quota exceeded all read as disk full, 112.
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return kErrorDiskFull;
        default: return kErrorGenFailure;
    }
}

// Lock violation, end of file and file-not-open have texts here, although WinErrorFromErrno never
// returns those numbers; a number without a case, such as 1234, gives "Error 1234.".
std::string WinErrorMessage(int code) {
    switch (code) {
        case 0: return "The operation completed successfully.";
        case kErrorFileNotFound: return "The system cannot find the file specified.";
        case kErrorPathNotFound: return "The system cannot find the path specified.";
        case kErrorTooManyOpenFiles: return "The system cannot open the file.";
        case kErrorAccessDenied: return "Access is denied.";
        case kErrorInvalidHandle: return "The handle is invalid.";
        case kErrorNotEnoughMemory: return "Not enough storage is available to process this command.";
        case kErrorGenFailure: return "A device attached to the system is not functioning.";
        case kErrorSharingViolation:
            return "The process cannot access the file because it is being used by another process.";
        case kErrorLockViolation:
            return "The process cannot access the file because another process has locked a portion of the file.";
        case kErrorHandleEof: return "Reached the end of the file.";
        case kErrorFileExists: return "The file exists.";
        case kErrorInvalidParameter: return "The parameter is incorrect.";
        case kErrorFileNotOpen: return "File not open.";
        case kErrorDiskFull: return "There is not enough space on the disk.";
        default: return "Error " + std::to_string(code) + ".";
    }
}

}  // namespace wmcore
