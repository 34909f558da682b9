#pragma once
// The store's binding functions over the core that add behaviour of their own: records copied into
// the store's hands and patched, sending restrictions by rights, NetWare paths and attachment, the
// configuration load with its entry table, and the Internet and X.400 records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/dates.h"

namespace store {

inline constexpr std::size_t kOfficeRecordSize = 2101;
inline constexpr std::size_t kOfficeRecordOldSize = 1639;
inline constexpr std::size_t kOfficeKindOffset = 76;
inline constexpr std::size_t kOfficeFullNameOffset = 15;

// The 2101-byte office record of `name` (cut to 12); records of files of the older 1639-byte layout
// get their line kinds 1 and their addresses and ports 2 to 8 emptied. Nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadOfficeRecord(std::string_view name);
// Whether the session may send to the office by its rights and the office's kind; the core decides
// the rest.
bool MaySendToPostOffice(std::string_view officeName, std::string_view userId);
// The core's date and time with a four-digit year.
DateRecord GetDateTimeRecord();
// The configuration of the configuration directory: result, and the entry table copied (6 bytes each).
int LoadConfigurationCore(std::vector<std::uint8_t>& table);
int RefreshEMI();
std::string GetMailboxesDir();
// "SRV/VOL:DIR\SUB" for a directory on a NetWare server; empty otherwise.
std::string NetwarePath(std::string_view localPath);
// -1 for no name; 0 when attached (also when already attached to it).
int AttachNetWareServer(const char* serverName);
void ReleaseNetWareConnection();
// 0, 6 not in a NetWare environment, 7 only a logged-on NetWare user may start.
int AttachOfficeNetWareServer(std::string_view serverName);
// 0 with the 3005-byte Internet record; 1 none; 2 no memory.
int ReadInternetConfigCore(std::vector<std::uint8_t>& record);
// The user's X.400 record, each field clamped to its width; nothing when the user has none.
std::optional<std::vector<std::uint8_t>> GetUserX400RecordCore(std::string_view userId);
// The user's Internet addresses: the core's aliases in order, then each further word of the user's
// address text (split at blanks and commas) not yet in the list, compared without regard to case.
std::vector<std::string> GetInternetAddressesForUser(std::string_view userId);
// Whether a path lies in the session user's folder tree (mailbox directory + "fldrs\").
bool IsInFolderTree(std::string_view path);

// The user list MVYX.USR of a NET office, read record by record: 0 when open, -1 otherwise.
class RecordFile;
int OpenNETUserList(RecordFile& file);
// 0 with the next 256-byte record, its login name (string[48] at 0) and identifier (string[8] at 49)
// restored; -1 at the end or on a read failure.
int ReadNETUserRecord(std::uint8_t* record, RecordFile& file);
// The post office's time as a DOS date-time: the local clock (the NetWare server's clock is not
// available here); 0x00210000 when the date cannot be encoded.
std::uint32_t GetPostOfficeTime();

// Services the store takes from the administration library, with their trace in the store's log.
bool ValidNTNDSNWUser(std::string_view dir, std::string& userId);
bool OfficeIsAssoc(std::string_view dir);
// 0 with the 416-byte association record; 138 no MAILVYX.ACN; 645 no record of the user; others.
int GetUserNDSNTInfo(std::string_view userId, std::vector<std::uint8_t>& record);
std::string ServerNameFromDirectory(std::string_view dir);

}  // namespace store
