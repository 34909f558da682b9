#pragma once
// Stand-in for the Windows NT account check of NETAPI32: a table of domain accounts per server that
// tests fill. It is absent by default; Install registers "NETAPI32.DLL" with its one export the store
// uses, NetUserChangePassword, which answers 0 when the old password is the account's (and then sets
// the new one) and 86 (invalid password) or 2221 (no such user) otherwise. Windows 9x, where the
// store refuses NT accounts, is a switch of the table.
#include <cstdint>
#include <string_view>

namespace store::netapi {

inline constexpr std::uint32_t kNerrSuccess = 0;
inline constexpr std::uint32_t kErrorInvalidPassword = 86;
inline constexpr std::uint32_t kNerrUserNotFound = 2221;

// NetUserChangePassword(domain or server, user, old password, new password); UTF-16 texts.
using NetUserChangePasswordFn = std::uint32_t (*)(const char16_t* server, const char16_t* user,
                                                  const char16_t* oldPassword, const char16_t* newPassword);

void Install();
void Uninstall();
// Server names and user names compare without regard to case; an empty server matches any server.
void AddAccount(std::u16string_view server, std::u16string_view user, std::u16string_view password);
void SetWindowsNT(bool isNT);
bool IsWindowsNT();
// How many times NetUserChangePassword was called.
std::size_t CallCount();
void Reset();

}  // namespace store::netapi
