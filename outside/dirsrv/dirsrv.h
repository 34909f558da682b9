#pragma once
// The LDAP server. SetLDAP takes the administrator (distinguished name and password, each NUL-ended,
// then an empty item); UpLDAP (re)starts the server on the port and address of section [ldap] of the
// proxies' INI file (the file named to the mail-transfer library; port 389 and all interfaces when not
// given, port 0 = off). The server really listens, so a taken port fails. It keeps no directory: a
// client gets the LDAP "notice of disconnection" (unavailable) and is closed. Its lines go to the window
// as message 1129, kind 6, like the web library's LDAP lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/dirsrv/stand_in.h"

namespace dirsrv {

inline constexpr std::uint32_t kLogMessage = 1129;
inline constexpr std::uintptr_t kLogKind = 6;
inline constexpr std::uint16_t kDefaultPort = 389;

// 0 when taken.
int SetLDAP(WindowHandle window, std::string_view credentials);
// 0 when the server runs (or is configured off); else the socket error number.
int UpLDAP(WindowHandle window, std::string_view credentials);
void DownLDAP();

namespace control {
bool Running();
std::uint16_t BoundPort();
std::string AdminDN();
std::string AdminPassword();
// A port (and the INI file) in place of the mail-transfer library's INI file, for tests.
void SetPortOverride(std::optional<std::uint16_t> port);
void SetIniFile(std::string path);
}  // namespace control

void ResetLibrary();

}  // namespace dirsrv
