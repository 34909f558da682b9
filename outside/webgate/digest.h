#pragma once
// HTTP Digest login (RFC 2617, MD5, qop "auth" or none) against the administrator credential of the
// mail-transfer library, whose digest is the HA1 of realm "MAIN". Nonces are the server's own: random,
// remembered (the most recent kNoncesKept), and refused when unknown.
#include <optional>
#include <string>
#include <string_view>

namespace webgate {

inline constexpr std::size_t kNoncesKept = 64;
inline constexpr char kRealm[] = "MAIN";

// The WWW-Authenticate header line (with CR LF) of a fresh challenge.
std::string DigestChallenge();
// The user name when `authorization` is a valid Digest answer for this method and target.
std::optional<std::string> CheckDigest(std::string_view authorization, std::string_view method,
                                       std::string_view target);
void ForgetNonces();

}  // namespace webgate
