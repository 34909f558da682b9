#pragma once
// Files that describe counterpart post offices in the gateway (system) directory: the record this
// office uses towards a counterpart ("<name>.GOU", TPostOfficeConnRecord, 2101 bytes).
#include <array>
#include <cstdint>
#include <string_view>

namespace adminlib {

inline constexpr std::size_t kOfficeConnRecordSize = 2101;
inline constexpr std::size_t kOfficeConnRecordOldSize = 1639;
namespace conn {
inline constexpr std::size_t kVersion = 1;          // string[4] "2.00"
inline constexpr std::size_t kOfficeName = 6;       // string[8]
inline constexpr std::size_t kFullName = 15;        // string[60], DOS Latin-2
inline constexpr std::size_t kConnectionType = 76;  // 16-bit
inline constexpr std::size_t kInTimes = 734;
inline constexpr std::size_t kOutTimes = 1070;
inline constexpr std::size_t kTimesSize = 336;
inline constexpr std::size_t LineKind(int k) { return 1529 + 4 * static_cast<std::size_t>(k - 1); }  // k = 1..8
inline constexpr std::size_t IpAddress(int k) { return 1639 + 49 * static_cast<std::size_t>(k - 2); }  // k = 2..8
inline constexpr std::size_t Port(int k) { return 1982 + 17 * static_cast<std::size_t>(k - 2); }       // k = 2..8
}  // namespace conn

using OfficeConnRecord = std::array<std::uint8_t, kOfficeConnRecordSize>;

inline constexpr int kErrSavePostOfficeInfo = 618;

// An empty record: zeros, both time restrictions all allowed, version "2.00".
OfficeConnRecord EmptyOfficeConnRecord();
// Writes the system directory's "<name>.GOU" with the office name field set to `name`; 0 or 618.
int WriteOfficeConnRecord(std::string_view name, const OfficeConnRecord& record);

}  // namespace adminlib
