#pragma once
// Mail rights of local users (the table of 6-byte entries the configuration file carries behind the
// record) and of post boxes (MVYX.PSC of the configuration directory: "2.00", a 16-bit count and
// 6-byte entries, each through the entry scrambler). Users and post boxes without an entry get the
// office's default word; the supervisor always has rights 1. The tables hold as many entries as the
// office has users (up to the 16-bit count their files carry).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace adminlib {

inline constexpr int kErrReadConfiguration = 2;
inline constexpr int kErrReadPostBoxRights = 612;
inline constexpr int kErrWritePostBoxRights = 613;
inline constexpr char kPostBoxRightsFile[] = "MVYX.PSC";
inline constexpr std::size_t kPscHeaderSize = 7;
inline constexpr std::size_t kPscEntrySize = 6;
inline constexpr std::size_t kDefaultRightsOffset = 13861;
inline constexpr std::size_t kDefaultPostBoxRightsOffset = 13865;

// A user or post box of a list with its rights word (the address records' rights field).
struct RightsItem {
    std::string userId;
    std::uint16_t rights = 0;
};
using RightsList = std::vector<RightsItem>;

// A user identifier read as a hexadecimal number (a leading "S" read as "0").
std::uint32_t UserNumber(std::string_view userId);

int LookUpUserMailRights(std::string_view userId, std::uint16_t& rights);
int StoreUserMailRights(std::string_view userId, std::uint16_t rights);
// Every item gets the default (the supervisor 1); with a non-empty table every other item then gets
// its entry's word, or 0 without one.
int FillUserListMailRights(RightsList& list);
// Replaces the table with one entry per item, in list order.
int StoreUserListMailRights(const RightsList& list);

int LookUpPostBoxMailRights(std::string_view postBoxId, std::uint16_t& rights);
int StorePostBoxMailRights(std::string_view postBoxId, std::uint16_t rights);
int FillPostBoxListRights(RightsList& list);
int StorePostBoxListRights(const RightsList& list);

// The keyless scrambler of one MVYX.PSC entry, in place, and its inverse.
void ScramblePscEntry(std::uint8_t* entry);
void UnscramblePscEntry(std::uint8_t* entry);

}  // namespace adminlib
