#pragma once
// Records of the post office that the core reads for its callers: other offices' records (.GOU and
// .GIN files of the system directory), the Internet configuration (MVYX.INT), the users' X.400
// records (index MVYX.X4I and data MVYX.X4A, written by the administration) and the restricted-user tables of other offices (.GUS). Records are
// handed out in the core's heap; the caller releases them with wmFreeMem.
#include <cstdint>
#include <string>
#include <string_view>

namespace wmcore {

inline constexpr std::size_t kOfficeRecordSize = 2101;
inline constexpr std::size_t kInternetConfigSize = 3005;
inline constexpr std::size_t kX400RecordSize = 2821;
inline constexpr std::size_t kInternetPasswordOffset = 1596;

// The keyless field scrambler of password fields (MVYX.INT, MVYX.USR): a length-prefixed field in
// place, the length byte unchanged, nothing done below two characters. Unscramble undoes Scramble.
void ScrambleShortString(std::uint8_t* field);
void UnscrambleShortString(std::uint8_t* field);

// The office record file `name` (cut to 12 characters) of the system directory, 2101 bytes (a
// shorter file is padded with zeros); nil when it cannot be read.
std::uint8_t* wmReadOfficeRecord(std::string_view name);
// 0 with the 3005-byte record (its password field plain), 1 when the office has none, 2 no memory.
int wmReadInternetConfig(std::uint8_t** record);
// 0 with a 2821-byte copy of the user's X.400 record; 1 when the user has none; 3 when the files
// cannot be read (a damaged index, a record beyond the data file); 2 no memory.
int wmGetUserX400Record(std::string_view userId, std::uint8_t** record);
// Whether the user (empty: the session user) may send to the office by the office's table.
bool wmMaySendToOffice(std::string_view officeName, std::string_view userId);

}  // namespace wmcore
