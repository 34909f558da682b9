#pragma once
// Saving the configuration record: the file MVYX.EMI of an office goes to numbered backups (MVYX.EM1
// newest) before the record is written, with the mail-rights entries the stored file carries behind
// it, to MVYX.EMI and then to its second copy MVYX.EMY. The caller's record is never changed by the
// save, except that its version word becomes the current one. And the newest date of an office's
// configuration files, by which a client sees that another program changed them.
#include <cstdint>
#include <span>
#include <string_view>

#include "common/datetime.h"

namespace adminlib {

inline constexpr int kErrNotEnoughMemory = 5;
inline constexpr int kErrSaveEMI = 150;
inline constexpr int kErrSaveEMY = 151;
inline constexpr int kAdminBackupGenerations = 9;
inline constexpr int kSetupBackupGenerations = 5;
inline constexpr std::uint16_t kConfigVersion = 8756;

// `keepRights` false: the entries behind the stored record are read and written again with the new
// record (when the stored file exists but cannot be read, nothing is written and the result is 150,
// so the rights are never lost); true: the record is written without entries. `reread`: the caller's
// record first takes the stored one. An empty `dir` is the configuration directory. 0, 150, 151, 5.
int DoSaveEMIConfiguration(std::span<std::uint8_t> record, bool keepRights, bool reread, std::string_view dir,
                           int generations = kAdminBackupGenerations);
int SaveEMIConfiguration(std::span<std::uint8_t> record, bool keepRights, std::string_view dir);

// Generations 1..`generations` of `dir` + `fileName`: each existing generation moves one up (the last
// is overwritten), the file itself becomes generation 1. Copy failures are ignored.
void RotateFileBackups(std::string_view dir, std::string_view fileName,
                       int generations = kAdminBackupGenerations);

// Last change of a file (two-second resolution), or -1 when there is none.
common::TDateTime GetConfigFileDate(std::string_view path);
// The newest last change among the office's configuration files in `dir`; -1 when none exists.
common::TDateTime GetConfigFilesDate(std::string_view dir);

}  // namespace adminlib
