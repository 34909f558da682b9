#pragma once
// The web-administration credential handed to the mail-transfer library: empty when no administrator
// user is set, else user + ":" + the library's MD5 digest text of user + ":MAIN:" + password (an HTTP
// Digest HA1 for the realm "MAIN"), so browser logins are checked against the current administrator.
#include <string>
#include <string_view>

namespace engine {

std::string BuildAdminCredential(std::string_view user, std::string_view password);
// Builds the credential from the global settings and hands it to the library (SetAdmin).
void SetAdminCredentials();

}  // namespace engine
