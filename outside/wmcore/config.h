#pragma once
// The post office's configuration file MVYX.EMI (and its second copy MVYX.EMY) as the core keeps
// it (FORMAT.md): a 16-byte header, the 13887-byte configuration record, and the table of 6-byte
// mail-rights entries. The loaded record lives in the session, followed by the session user's
// 32-bit rights word.
#include <array>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wmcore {

inline constexpr std::size_t kEmiHeaderSize = 16;
inline constexpr std::size_t kEmiRecordSize = 13887;
inline constexpr std::size_t kEmiSessionSize = kEmiRecordSize + 4;  // record + rights word
inline constexpr std::size_t kEmiCountOffset = kEmiHeaderSize + kEmiRecordSize;  // 16-bit entry count
inline constexpr std::size_t kEmiEntriesOffset = kEmiCountOffset + 2;
inline constexpr std::size_t kRightsEntrySize = 6;
inline constexpr std::size_t kMaxRightsEntries = 65535;  // the 16-bit count of the file
inline constexpr std::size_t kCodingStringOffset = 1033;
inline constexpr std::size_t kCodingTypeOffset = 10225;

// The fixed table that the coding string (record offset 1033) is stored through, and the fixed
// number handed with the coded-file key text; the same in every program of the system.
extern const std::array<std::uint8_t, 8> kCodingStringXor;
inline constexpr std::uint32_t kCodedFileKeyNumber = 0x4D56594Bu;
// The coding string between its stored and its plain form (the operation is its own inverse).
void ToggleCodingString(std::uint8_t* record);

// Loads the record of the configuration directory into the session and sets the configuration
// pointer to it; `table` receives a copy of the rights entries (count x 6 bytes, nil for none).
// 0, or 2 when no configuration could be read.
int wmLoadConfiguration(std::uint8_t** table, std::uint16_t* count);
// Hands back the entry table after a login: the session rights word is formed from it.
void wmSetEntryTable(const std::uint8_t* table, std::uint16_t count);
// Reloads the record of the configuration directory.
int wmRefreshEMI();
// The session record followed by its rights word, or nil.
std::uint8_t* wmGetEMIPointer();
void wmSetEMIPointer(std::uint8_t* record);
// The session's own record buffer (what wmLoadConfiguration loaded).
std::uint8_t* LoadedEMIRecord();

// Reads the record and rights entries of `dir`'s MVYX.EMI (MVYX.EMY when absent) without touching
// the session. The stored coding string and coding type come back in their in-memory form.
int ReadEMIConfigurationCore(std::string_view dir, std::uint8_t* record, std::vector<std::uint8_t>& table);
// Writes the record (already in its stored form) and the entries to the configuration directory:
// copy 0 the main file MVYX.EMI, copy 1 the second copy MVYX.EMY. The file is written to a temporary
// file and renamed over the old one, so a failure leaves the old file whole.
bool WriteEMIConfigurationCore(const std::uint8_t* record, const std::uint8_t* table, std::uint16_t count,
                               int copy);
// The same in two steps, so that a writer can do other work between writing the new file and
// putting it in place: Stage writes the temporary file (empty path on failure), Commit renames it over
// the target (and removes it when that fails), Discard removes it.
std::filesystem::path StageEMIConfigurationCore(const std::uint8_t* record, const std::uint8_t* table,
                                                std::uint16_t count, int copy);
bool CommitEMIConfigurationCore(const std::filesystem::path& staged, int copy);
void DiscardEMIConfigurationCore(const std::filesystem::path& staged);
// The header the core writes: "MVYX.EMI", a blank, "2.00" and the type name of the session's type.
std::array<std::uint8_t, kEmiHeaderSize> EMIHeaderFor(std::uint8_t mailType);

// Test control: called with the path of every configuration file about to be written; answering
// false makes the write fail, and it may throw.
using ConfigWriteHook = std::function<bool(const std::filesystem::path&)>;
void SetConfigWriteHook(ConfigWriteHook hook);

}  // namespace wmcore
