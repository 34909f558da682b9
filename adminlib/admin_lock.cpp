/*
 * Implements the administration lock as an exclusively opened file. Every probe and every lock
 * goes through CreateAndOpenExclusive, which succeeds only while no handle to the file is open
 * anywhere. A probe drops its handle as soon as it returns, so probing never keeps the lock.
 * LockOffice probes first and then opens for real, storing the handle in the caller's
 * AdminLockFile.
 */
#include "adminlib/admin_lock.h"

#include "adminlib/admin_helpers.h"
#include "compat/win/system.h"
#include "outside/wmcore/paths.h"

namespace adminlib {
namespace {

// Returned by CloseAdminLockFile when the variable holds no handle.
constexpr int kFileNotOpen = 103;

std::string LockPath(std::string_view dir) {
    return wmcore::HostPath(WithSeparator(dir) + kAdminLockFileName).string();
}

int FailureCode() {
    const int code = static_cast<int>(win::GetLastError());
    // A zero from GetLastError becomes -1, so a failed open is never reported as success.
    return code != 0 ? code : -1;
}

// Create the file (so that it exists), close it, and open it again for reading and writing with no
// sharing. Any holder's open handle refuses both opens.
win::FileHandle CreateAndOpenExclusive(std::string_view dir, int& ioResult) {
    const std::string path = LockPath(dir);
    {
        // The creating handle lives only in this block. It must be closed before the exclusive
        // open, which this very handle would otherwise refuse.
        win::FileHandle created = win::FileHandle::Open(
            path, win::Access::kReadWrite, win::ShareMode::kDenyNone, win::Disposition::kCreateAlways);
        if (!created) {
            ioResult = FailureCode();
            return {};
        }
    }
    win::FileHandle held = win::FileHandle::Open(path, win::Access::kReadWrite, win::ShareMode::kDenyAll,
                                                 win::Disposition::kOpenExisting);
    ioResult = held ? 0 : FailureCode();
    return held;
}

}  // namespace

int OpenAdminLockFile(std::string_view dir, AdminLockFile& lock) {
    int ioResult = 0;
    win::FileHandle held = CreateAndOpenExclusive(dir, ioResult);
    // On failure the variable is left untouched, so a lock it already held survives.
    if (ioResult == 0) lock.handle_ = std::move(held);
    return ioResult;
}

int CloseAdminLockFile(AdminLockFile& lock) {
    if (!lock.handle_) return kFileNotOpen;
    lock.handle_.Close();
    return 0;
}

bool AdminLockFileBusy(std::string_view dir) {
    int ioResult = 0;
    win::FileHandle probe = CreateAndOpenExclusive(dir, ioResult);
    // The probe handle closes on return, releasing at once any lock the probe just obtained.
    return ioResult != 0;
}

int LockOffice(std::string_view dir, AdminLockFile& lock) {
    if (AdminLockFileBusy(dir)) return kErrOfficeIsLocked;
    return OpenAdminLockFile(dir, lock) == 0 ? 0 : kErrOfficeIsLocked;
}

bool IsOfficeLocked(std::string_view dir) {
    return AdminLockFileBusy(dir);
}

void UnlockOffice(std::string_view dir, AdminLockFile& lock) {
    // While `lock` holds the handle, the probe's open is refused, so Busy is true and the held
    // handle gets closed.
    if (AdminLockFileBusy(dir)) (void)CloseAdminLockFile(lock);
}

}  // namespace adminlib
