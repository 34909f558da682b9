#pragma once
// The association of post-office users with network accounts (Windows NT, NetWare bindery, NDS):
// the coded file MAILVYX.ACN of the configuration directory, one 416-byte record per associated user.
// The administration side writes it; the store reads it to check passwords and to find the user of
// the account logged on at this computer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

inline constexpr std::size_t kAssocRecordSize = 416;
namespace acn {
inline constexpr std::size_t kUserId = 0;        // string[8]
inline constexpr std::size_t kKind = 9;          // 32-bit
inline constexpr std::size_t kAccountName = 318; // string[48], NT or NetWare user
inline constexpr std::size_t kNdsName = 367;     // string[48]
}  // namespace acn
inline constexpr std::string_view kAssocFileName = "MAILVYX.ACN";
// Our fixed number of the file's coding key (the key text is the configuration's).
inline constexpr std::uint32_t kAssocKeyNumber = 0x4D564143;
// Offset of the coded-file key text in the configuration record.
inline constexpr std::size_t kEmiCodingKeyText = 13652;
inline constexpr std::size_t kEmiCodingKeyMax = 103;

enum AssocKind : std::int32_t { kAssocNone = 0, kAssocNT = 1, kAssocNetWare = 2, kAssocNDS = 3, kAssocGUser = 4 };

using AssocRecord = std::array<std::uint8_t, kAssocRecordSize>;

// 0 with the record of the user; 138 without MAILVYX.ACN; 645 when no record has that identifier;
// else the Windows error of a failed open or read. `configDir` ends with "\"; `keyText` is the
// configuration's coding key text (UTF-8).
int ReadAssocRecord(std::string_view configDir, std::string_view keyText, std::string_view userId, AssocRecord& out);
// The identifier of the first user associated with an account of `kind` whose name (account or NDS
// name) equals `accountName` without regard to case; empty when none.
std::string FindAssociatedUser(std::string_view configDir, std::string_view keyText, AssocKind kind,
                               std::string_view accountName);
// Writes a whole association file (for the administration side and test fixtures).
bool WriteAssocFile(std::string_view configDir, std::string_view keyText, const std::vector<AssocRecord>& records);
AssocRecord MakeAssocRecord(std::string_view userId, AssocKind kind, std::string_view accountName,
                            std::string_view ndsName);

// GetUserNDSNTInfo of the session's post office.
int GetUserNDSNTInfo(std::string_view userId, AssocRecord& out);
// OfficeIsAssoc: MAILVYX.ACN of the directory exists and is longer than 48 bytes.
bool OfficeIsAssoc(std::string_view directory);

}  // namespace store
