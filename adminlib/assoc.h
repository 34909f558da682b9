#pragma once
// Account association: MAILVYX.ACN of the configuration directory (backup MAILVYX.ACB) ties
// post-office users to Windows NT, NetWare bindery or NDS accounts, and holds the G-user names. The
// file is a 40-byte header ("NTDS") and 416-byte records, each block chained by XOR, the whole file
// in the core's coded mode 2 keyed by the configuration's key text and the fixed key number.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace adminlib {

inline constexpr std::size_t kAssocHeaderSize = 40;
inline constexpr std::size_t kAssocRecordSize = 416;
inline constexpr std::size_t kAssocMinFileSize = 48;  // a file of at most this size holds no association

namespace assoc {
inline constexpr std::size_t kUserId = 0;   // string[8]
inline constexpr std::size_t kKind = 9;     // 32-bit
inline constexpr std::size_t kName1 = 269;  // string[48]: server, tree or G-user name
inline constexpr std::size_t kName2 = 318;  // string[48]: user name or NDS context
inline constexpr std::size_t kName3 = 367;  // string[48]: NDS user name
}  // namespace assoc

enum AssocKind : std::uint32_t { kAssocNone = 0, kAssocNT = 1, kAssocNetWare = 2, kAssocNDS = 3, kAssocGUser = 4 };

using AssocRecord = std::array<std::uint8_t, kAssocRecordSize>;

inline constexpr int kErrCopyFile = 37, kErrReadingFile = 126, kErrFileNotFound = 138, kErrDeleteFile = 610,
                     kErrOpenAcn = 643, kErrInvalidAcn = 644, kErrUserNotInAcn = 645;

int SetAssocNTUser(std::string_view userId, std::string_view server, std::string_view ntUser);
int SetAssocNWUser(std::string_view userId, std::string_view server, std::string_view nwUser);
int SetAssocNDSUser(std::string_view userId, std::string_view tree, std::string_view context,
                    std::string_view ndsUser);
int AddGUserRecord(std::string_view name);
// Mode 0: every record of the user identifier; mode 1: every G-user record of that name.
int DeleteAssocRecord(std::string_view userIdOrName, int mode);
// 0 and the record whose user identifier equals `userId` exactly; 645, 138 (no file), 643, 644, 126.
int GetAssocRecord(std::string_view userId, AssocRecord& record);
// 0 and every record in file order (none when the file is missing); 643, 644, 126.
int ReadAssocList(std::vector<AssocRecord>& records);

bool ValidNTUser(std::string_view dir, std::string_view server, std::string& userId);
bool ValidNWUser(std::string_view dir, std::string_view server, std::string& userId);
bool ValidNDSUser(std::string_view dir, std::string& userId);
bool ValidNTNDSNWUser(std::string_view dir, std::string& userId);
// True when MAILVYX.ACN of `dir` is longer than 48 bytes.
bool OfficeIsAssoc(std::string_view dir);

}  // namespace adminlib
