#pragma once
// What the administration asks of single bindery objects of the attached NetWare server (the
// simulation of network.h): an object's flag and identification property, and whether a user passes
// the filter of a user listing. Without an attached server no object is found.
#include <cstdint>
#include <string>
#include <string_view>

namespace wmcore {

// Width of a bindery property value segment.
inline constexpr std::size_t kBinderyPropertySize = 48;

// The object `objectName` of type `objectType` (kBinderyUser, or kBinderyAnyType): 0 with its object
// flag (0 static, 1 dynamic) and the value of its identification property, the full name cut to
// kBinderyPropertySize bytes of Windows-1250 (empty when it has none); kNoSuchObject otherwise, the
// outputs then unchanged.
int wmReadBinderyProperty(std::string_view objectName, std::uint16_t objectType, std::uint8_t& objectFlag,
                          std::string& value);
// True when `userName` is a user of the attached server and its login name or full name matches
// `filter` (a DOS wildcard, any case; a filter without "*" or "?" matches the names that begin with
// it; an empty filter matches every user).
bool wmCheckBinderyUser(std::string_view userName, std::string_view filter);

}  // namespace wmcore
