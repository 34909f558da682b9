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

inline constexpr int kSetupBackupGenerations = 5;

// Turns a record as held in memory into its stored form, in place: the coding string through the
// core's mask, the coding-type word one lower. Every writer of MVYX.EMI stores the record so.
void ToStoredEMIForm(std::span<std::uint8_t> record);

// Saves `record` (13887 bytes) to `dir` (empty: the configuration directory): unless `skipReading`,
// takes the rights entries (and with `takeStored` the record) of the stored MVYX.EMI, refusing with 150
// when that file exists but cannot be read; keeps `generations` backups MVYX.EM1 (newest) and up (a
// backup that cannot be copied does not stop the save);
// writes MVYX.EMI and MVYX.EMY. 0, 150, 151 or 5. Whatever happens, the record ends as the caller
// gave it (or as stored, when that was asked for and the save succeeded) with the current version
// word after a save, and the main file is the old one or the new one, whole. Every writer of the
// configuration saves through here; it does not log.
int SaveEMIRecord(std::span<std::uint8_t> record, bool skipReading, bool takeStored, std::string_view dir,
                  int generations);
// The store's own save: logged, five backups.
int DoSaveEMIConfiguration(std::span<std::uint8_t> record, bool skipReading, bool takeStored, std::string_view dir);

}  // namespace store
