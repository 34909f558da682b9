#include "engine/admin_credential.h"

#include <openssl/evp.h>

#include <mutex>

#include "common/codepage.h"
#include "engine/engine_state.h"

namespace engine {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::string& Current() {
    static std::string credential;
    return credential;
}

// 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string BuildAdminCredential(std::string_view user, std::string_view password) {
    if (user.empty()) return {};
    // The digest is over the record's bytes (Windows-1250), as the browser's login is checked against them.
    const std::string text = common::Utf8ToCp1250(user) + ":MAIN:" + common::Utf8ToCp1250(password);
    return std::string(user) + ":" + MD5Hex(text);
}

void SetAdminCredentials() {
    const TServerSettings& s = Engine().Settings;
    std::string credential = BuildAdminCredential(s.AdminUser, s.AdminPassword);
    std::lock_guard lock(Lock());
    Current() = std::move(credential);
}

std::string CurrentAdminCredential() {
    std::lock_guard lock(Lock());
    return Current();
}

}  // namespace engine
