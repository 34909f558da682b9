#include "engine/admin_credential.h"

#include "engine/engine_state.h"
#include "outside/mailxfer/admin.h"

namespace engine {

std::string BuildAdminCredential(std::string_view user, std::string_view password) {
    if (user.empty()) return {};
    // UTF-8, as the library checks logins (VerifyMailVyxAdminPassword) and as browsers send them.
    const std::string text = std::string(user) + ":MAIN:" + std::string(password);
    return std::string(user) + ":" + mailxfer::MD5Digest(text);
}

void SetAdminCredentials() {
    const TServerSettings& s = Engine().Settings;
    mailxfer::SetAdmin(BuildAdminCredential(s.AdminUser, s.AdminPassword));
}

}  // namespace engine
