#pragma once
// The user list of a LAN or SM post office as the core reads it for a login: MVYX.ACC in the
// configuration directory, a 122-byte list header (record count in its last word) followed by 72-byte
// account records (login name, identifier, full name, type letter; texts in CP852). Writing the list is
// the administration side's work; WriteAccountList serves it and the test fixtures.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wmcore {

inline constexpr std::string_view kAccountListFile = "MVYX.ACC";
inline constexpr std::size_t kListHeaderSize = 122;
inline constexpr std::size_t kListCountOffset = 120;
inline constexpr std::size_t kAccountRecordSize = 72;

struct Account {
    std::string loginName;  // UTF-8, at most 30 characters
    std::string userId;     // 8 hexadecimal digits
    std::string fullName;   // at most 30 characters
};

// Reads the whole list of a configuration directory; false when it is missing or malformed (its size
// is not header + count x 72).
bool ReadAccountList(std::string_view configDir, std::vector<Account>& accounts);
bool WriteAccountList(std::string_view configDir, const std::vector<Account>& accounts);

// Looks the login name up in the list of the session's configuration directory: 0 found (`idText`
// set, the session's full name taken from the record); 1 the name is empty; 2 not in the list;
// 3 the list cannot be read.
int wmFindLANUser(std::string_view loginName, std::string& idText, std::uint8_t flag = 0);
// The account of a user identifier, for the opening of an associated network account: 0 with the
// login name; 1 the identifier is not a user identifier; 2 not in the list; 3 the list cannot be read.
int wmCheckAssociatedUser(std::string& loginName, std::string_view userId, std::uint8_t flag = 0);

// The mail name of a user: the login name the office knows the user by. NET offices: the bindery
// object's name; RM offices: the configured user name for user 00000001; other offices: the account
// list. False (and `name` untouched) when the user is not known.
bool wmGetMailUserName(std::string& name, std::string_view userId);

}  // namespace wmcore
