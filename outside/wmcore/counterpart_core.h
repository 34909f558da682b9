#pragma once
// What the core reads and writes for the administration about counterpart post offices in the system
// (gateway) directory: the access passwords (".HEO" the counterpart's, ".HEN" this office's), the
// office records the administrator entered (".GID") and the tables of users allowed to reach an office
// (".GUS"). Records and tables are handed out in the core's heap (released with wmFreeMem).
#include <cstdint>
#include <string>
#include <string_view>

namespace wmcore {

inline constexpr std::size_t kOfficeIdRecordSize = 1685;
inline constexpr std::size_t kOfficeIdRecordOldSize = 1639;
inline constexpr std::size_t kOfficeIdRecordOldestSize = 1191;
inline constexpr std::size_t kOfficeEntrySize = 5;
inline constexpr std::size_t kOfficePasswordMax = 8;

// A password file of the system directory (`fileName` cut to 12 characters): true with the password
// (at most 8 characters); false when the file is missing, unreadable or damaged.
bool wmReadOfficePasswordFile(std::string_view fileName, std::string& password);
// Replaces the file whole (the password cut to 8 characters); false when it cannot be written.
bool wmWriteOfficePasswordFile(std::string_view fileName, std::string_view password);

// "<office>.GID": a 1685-byte block, or nil when there is no readable record. Files of the older
// lengths (1191 and 1639 bytes) come completed: line kinds 1, addresses and ports 2 to 8 empty.
std::uint8_t* wmReadOfficeIdRecord(std::string_view officeId);

// "<office>.GUS": every 5-byte entry (32-bit user number, access byte) in file order; nil with count 0
// when the office has no table (or an empty one).
std::uint8_t* wmReadOfficeEntries(std::string_view officeId, std::uint32_t* count);

// The user of a NET office in its user list MVYX.USR: 0 found, 1 not found, -1 list missing,
// -2 list unreadable.
int wmFindNETUser(std::uint32_t userId);

}  // namespace wmcore
