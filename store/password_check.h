#pragma once
// The password check of a session opening on LAN and SM post offices: by the user's association with
// a network account, the post office's own password file, a Windows NT domain account, a NetWare
// bindery account or an NDS account decides. Every check answers a store result code and sets
// `accepted`; a wrong password on the NT, bindery and NDS checks is result 0 with accepted false.
// Passwords are UTF-8 here.
#include <string>
#include <string_view>

namespace store {

int VerifyPassword2(std::string_view userId, std::string_view password, bool& accepted);
int CheckLoginPassword(std::string_view userId, std::string_view password, bool& accepted);

int VerifyOwnPassword(std::string_view userId, std::string_view password, bool& accepted);
int VerifyNTPassword(std::string_view accountName, std::string_view password, bool& accepted);
int VerifyBinderyPassword(std::string_view accountName, std::string_view password, bool& accepted);
int VerifyNDSPassword(std::string_view ndsName, std::string_view password, bool& accepted);

}  // namespace store
