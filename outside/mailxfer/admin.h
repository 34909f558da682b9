#pragma once
// The web-administration credential. The engine hands over "user:" + MD5("user:MAIN:password"),
// which is exactly an HTTP Digest HA1 for the realm "MAIN", so browser logins can be checked against
// it without the password ever being kept.
#include <string>
#include <string_view>

namespace mailxfer {

// MD5 of the bytes of `text` as 32 lower-case hexadecimal digits.
std::string MD5Digest(std::string_view text);

// Stores the credential ("" = no administrator; every login is refused then).
void SetAdmin(std::string_view credential);
std::string GetAdmin();
// The user name part of the credential and its HA1 digest (empty when no administrator is set).
std::string AdminUser();
std::string AdminDigest();

// True when user and password match the stored credential.
bool VerifyMailVyxAdminPassword(std::string_view user, std::string_view password);

}  // namespace mailxfer
