#pragma once
// The bindery of the attached NetWare server (the simulation of network.h): scanning its objects and
// the users' full names. Without an attached server nothing is found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/wmcore/core_time.h"

namespace wmcore {

// The 65-byte bindery search record. The store keeps a pointer of its own at offset 55, so in memory
// this is a plain C struct whose 64-bit layout (72 bytes, the pointer at 56) differs from the 32-bit
// record from that pointer on.
struct TBinderySearch {
    std::uint32_t objectId;        // last object found; kScanStart begins a scan
    std::uint16_t objectType;      // 1 user
    unsigned char objectName[49];  // string[48], Windows-1250
    unsigned char* fullName;       // the store's heap string, nil when none; the core leaves it alone
    std::uint8_t objectFlag;
    std::uint8_t objectSecurity;
    std::uint8_t hasProperties;
    std::uint8_t reserved[3];
};

inline constexpr std::uint32_t kScanStart = 0xFFFFFFFFu;
inline constexpr std::uint16_t kBinderyUser = 1;
inline constexpr std::uint16_t kBinderyAnyType = 0xFFFF;
inline constexpr int kNoSuchObject = 0xFC;

// Finds the next object after `search.objectId` (in object-id order) whose name matches the mask
// ("*" and "?", without regard to case) and whose type is `type` (0xFFFF any): 0 and the record
// filled, or kNoSuchObject.
int wmScanBinderyObject(std::string_view mask, std::uint16_t type, TBinderySearch& search);
// The date and time of the attached server's clock (two-digit year, as wmGetDateTime); false when no
// server is attached.
bool wmGetFileServerDateTime(WmDateTime& out);
// Full name of a user of the attached server by login name; empty when it has none.
std::string wmLookupUserFullName(std::string_view loginName);

}  // namespace wmcore
