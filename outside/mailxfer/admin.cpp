/*
 * Keeps the web-administration credential in the shared State under its mutex and checks logins
 * against it by recomputing the HA1 digest with OpenSSL MD5. The credential has the form
 * user:digest, and the user and digest accessors split it at the last colon.
 */
#include "outside/mailxfer/admin.h"

#include <openssl/evp.h>

#include <array>

#include "outside/mailxfer/state.h"

namespace mailxfer {

std::string MD5Digest(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    // On an OpenSSL failure the result is empty rather than partial.
    if (EVP_Digest(text.data(), text.size(), md.data(), &len, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 15]);
    }
    return out;
}

void SetAdmin(std::string_view credential) {
    std::lock_guard lock(State().mu);
    State().adminCredential = std::string(credential);
}

std::string GetAdmin() {
    std::lock_guard lock(State().mu);
    return State().adminCredential;
}

std::string AdminUser() {
    std::string c = GetAdmin();
    // Splitting at the last colon keeps a user name that contains colons whole, since a hex digest
    // holds none.
    auto colon = c.rfind(':');
    return colon == std::string::npos ? std::string() : c.substr(0, colon);
}

std::string AdminDigest() {
    std::string c = GetAdmin();
    auto colon = c.rfind(':');
    return colon == std::string::npos ? std::string() : c.substr(colon + 1);
}

// Recomputes MD5(user:MAIN:password) and compares the whole user:digest string, so both the name
// and the password must match; an empty credential refuses every login.
bool VerifyMailVyxAdminPassword(std::string_view user, std::string_view password) {
    std::string stored = GetAdmin();
    if (stored.empty()) return false;
    std::string ha1 = MD5Digest(std::string(user) + ":MAIN:" + std::string(password));
    return stored == std::string(user) + ":" + ha1;
}

}  // namespace mailxfer
