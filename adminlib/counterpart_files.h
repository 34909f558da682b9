#pragma once
// The files this office keeps about a counterpart office N in the gateway directory: what this office
// uses towards it ("N.GOU", the your record), what N announced ("N.GIN", the counterpart record, read
// only here), what the administrator entered ("N.GID", the office record), the access passwords
// ("N.HEO" the counterpart's, "N.HEN" yours) and the table of local users allowed to reach N
// ("N.GUS"). Records are written whole through a temporary file. Office names are at most 8 characters
// without path separators, dots or wildcards; any other name is refused with 614.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adminlib/office_files.h"

namespace adminlib {

inline constexpr std::size_t kOfficeRecordSize = 1685;

namespace conn {  // TPostOfficeConnRecord beyond office_files.h
inline constexpr std::size_t Phone(int k) {
    return 78 + 41 * static_cast<std::size_t>(k - 1);
}  // string[40]
inline constexpr std::size_t Phone2(int k) {
    return 406 + 41 * static_cast<std::size_t>(k - 1);
}  // string[40]
inline constexpr std::size_t kFlags = 1406;
inline constexpr std::size_t kMaxOutSize = 1408;
inline constexpr std::size_t kMaxInSize = 1412;
inline constexpr std::size_t kRouteVia = 1416;  // string[8]
inline constexpr std::size_t kMinMessages = 1434;
inline constexpr std::size_t kWaitStandard = 1436;
inline constexpr std::size_t kWaitLow = 1438;
inline constexpr std::size_t Address(int k) {
    return k == 1 ? 1463 : IpAddress(k);
}  // string[48]
inline constexpr std::size_t PortOf(int k) {
    return k == 1 ? 1512 : Port(k);
}  // string[16]
}  // namespace conn

namespace office {                             // TPostOfficeRecord (".GID")
inline constexpr std::size_t kOfficeName = 5;  // string[8]
inline constexpr std::size_t kRemark = 14;     // string[255], DOS Latin-2
inline constexpr std::size_t kConnectionType = 270;
inline constexpr std::size_t Phone(int k) {
    return 273 + 41 * static_cast<std::size_t>(k - 1);
}  // string[40]
inline constexpr std::size_t kExportList = 601;  // string[8]
inline constexpr std::size_t kServerSpec = 610;  // string[80]
inline constexpr std::size_t kWorkDir = 691;     // string[255]
inline constexpr std::size_t kInterval = 947;
inline constexpr std::size_t kPreferred1 = 1184, kAttempts1 = 1185, kPreferred2 = 1186, kAttempts2 = 1187;
inline constexpr std::size_t Address(int k) {
    return k == 1 ? 1118 : 1191 + 49 * static_cast<std::size_t>(k - 2);
}
inline constexpr std::size_t Port(int k) {
    return k == 1 ? 1167 : 1534 + 17 * static_cast<std::size_t>(k - 2);
}
inline constexpr std::size_t LineKind(int k) {
    return 1653 + 4 * static_cast<std::size_t>(k - 1);
}
}  // namespace office

using OfficeRecord = std::array<std::uint8_t, kOfficeRecordSize>;

inline constexpr int kErrInvalidOfficeName = 614;
inline constexpr int kErrReadGPassword = 617;
inline constexpr int kErrSaveGPassword = 619;
inline constexpr int kErrDeletePostOffice = 621;

bool IsValidOfficeName(std::string_view name);

// Zeros with both time restrictions allowed.
OfficeConnRecord EmptyCounterpartRecord();
// The record this office would use towards a new counterpart of the connection type.
OfficeConnRecord DefaultYourRecord(int connectionType);
OfficeRecord DefaultOfficeRecord(int connectionType);

// Counterpart, your and office record of N; `connectionType` comes in as the default type and goes
// out as the type found. 0, 5, 614.
int GetPostOfficeInfo(std::string_view name, OfficeConnRecord& counterpart, OfficeConnRecord& your,
                      OfficeRecord& officeRecord, std::uint16_t& connectionType);
// Writes "N.GOU" (with the own office's full name) and "N.GID". 0, 618, 614.
int SavePostOfficeInfo(std::string_view name, const OfficeConnRecord& your, const OfficeRecord& officeRecord);
// A missing file is an empty password; an unreadable one gives 617.
int GetPostOfficePassword(std::string_view name, std::string& counterpartPassword, std::string& yourPassword);
int SavePostOfficePassword(std::string_view name, std::string_view counterpartPassword,
                           std::string_view yourPassword);

struct RestrictedUser {
    std::string userId, name, fullName;
    bool allowed = true;
};
// The office's local users with whether each may reach N; `defaultAllowed` for users N's table does
// not list. 0 or the user list's code.
int GetPostOfficeRestrUserList(std::string_view name, std::vector<RestrictedUser>& users,
                               bool& defaultAllowed);
int SavePostOfficeRestrUserList(std::string_view name, const std::vector<RestrictedUser>& users,
                                bool defaultAllowed);

// Deletes every file "N.*" of the gateway directory; 0, 621, 614.
int DeletePostOffice(std::string_view name);

// After the office's name or full name changed: the your records carry the new full name, office
// records that export the list of the old name export the new one, the old export list file takes the
// new name, and every export list file is touched so that counterparts send for it again. 0.
int RenameOfficeInGatewayFiles(std::string_view oldName);

}  // namespace adminlib
