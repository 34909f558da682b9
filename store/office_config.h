#pragma once
// The post office's configuration files as the store meets them: the kind check of MVYX.EMI (or
// MVYX.EMY), the companion file MVYX.E3I (or MVYX.E3Y), and the save routine every writer of the
// configuration follows.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// 0 version 1.00; 1 missing, foreign or unknown version; 2 unreadable or short; 3 NET, 4 LAN, 5 SM,
// 6 RM, 7 RMV; 8 version 2.00 of an unknown type.
int ReadEMIKind(std::string_view dir);

// The 256-byte block of MVYX.E3I (or MVYX.E3Y) of the configuration directory: 0 and the block, or
// 405 missing, 406 not open, 407 short, 408 foreign (the code of the second attempt), 5.
int ReadE3IFile(std::vector<std::uint8_t>& block);

inline constexpr int kErrSaveEmi = 150;
inline constexpr int kErrSaveEmy = 151;

// Saves `record` (13887 bytes) to `dir` (empty: the configuration directory): rotates the backups
// MVYX.EM1 to MVYX.EM5, optionally takes the stored record first, writes MVYX.EMI and MVYX.EMY.
// 0, 150, 151 or 5. Whatever happens, the record ends as the caller gave it (or as stored, when that
// was asked for and the save succeeded), and the main file is the old one or the new one, whole.
int DoSaveEMIConfiguration(std::span<std::uint8_t> record, bool skipReading, bool takeStored, std::string_view dir);

}  // namespace store
