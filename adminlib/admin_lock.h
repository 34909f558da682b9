#pragma once
// The administration lock of an office: the empty file MAILVYX.ALC in its configuration directory,
// held open without sharing by the one administrator who administers the office. Others (in this
// process or another) cannot open it and so see the office as locked. The lock is the open file, not
// the file: it ends with Unlock, with the holder's end, or with the process; a leftover file is harmless.
#include <string_view>

#include "compat/win/file_lock.h"

namespace adminlib {

inline constexpr int kErrOfficeIsLocked = 642;
inline constexpr char kAdminLockFileName[] = "MAILVYX.ALC";

// The holder's file variable. Destroying it releases the lock.
class AdminLockFile {
  public:
    bool IsOpen() const { return handle_.IsOpen(); }

  private:
    friend int OpenAdminLockFile(std::string_view dir, AdminLockFile& lock);
    friend int CloseAdminLockFile(AdminLockFile& lock);
    win::FileHandle handle_;
};

// 0 when the lock is now held in `lock`, else the I/O result of the failed open.
int OpenAdminLockFile(std::string_view dir, AdminLockFile& lock);
// 0, or the I/O result (103 when the variable holds no lock).
int CloseAdminLockFile(AdminLockFile& lock);
// True when anyone holds the lock, this process and `lock`'s own holder included.
bool AdminLockFileBusy(std::string_view dir);

// The administration object's use of the lock: 642 when the office is locked, else 0 with the lock held.
int LockOffice(std::string_view dir, AdminLockFile& lock);
bool IsOfficeLocked(std::string_view dir);
void UnlockOffice(std::string_view dir, AdminLockFile& lock);

}  // namespace adminlib
