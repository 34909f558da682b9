#pragma once
// Users' X.400 addresses in the configuration directory: the index MVYX.X4I (28-byte header, then
// 13-byte entries: user identifier string[8], 32-bit offset) and the data file MVYX.X4A of 2821-byte
// records. The store core reads them; the administration writes them here.
#include <cstdint>
#include <string_view>
#include <vector>

namespace adminlib {

inline constexpr std::size_t kX400IndexHeaderSize = 28;
inline constexpr std::size_t kX400IndexEntrySize = 13;
inline constexpr std::size_t kX400RecordBytes = 2821;
inline constexpr int kErrReadUserAddress = 608, kErrWritingUserAddress = 609;

// 0 and the record (zero-filled when the user has none), or 608.
int GetUserX400Record(std::string_view userId, std::vector<std::uint8_t>& record);
// Writes the user's record over the old one, or appends it; 0 or 609.
int SetUserX400Record(std::string_view userId, const std::uint8_t* record);
// Removes the user from the index (the data record becomes unreachable); 0 or 609.
int DeleteUserX400Record(std::string_view userId);

}  // namespace adminlib
