#pragma once
// The web server and proxy library.
//
// Real: an HTTP/1.1 server on [wwwserver0] Port and ip of the proxies' INI file (the file named to the
// mail-transfer library), started by StartWebSoft when the WWW server or the remote administration is
// enabled there. Requests for /admin and below go to the administration callback, guarded as the
// settings say: [main] remotecontrol must be above 0; with [main] useipfilterrmc above 0 the WWW IP
// filter applies; with a login mode of 1 or 2 in the option word (bits 12-13 hold mode + 1) the browser
// must log in with HTTP Digest, realm "MAIN", against the administrator credential of the mail-transfer
// library (SetAdmin). Pictures, style sheets and scripts under /admin are files of the folder "admin"
// beside the program (the page templates' folder); everything else there is a page of the callback.
// Other requests are served from [wwwserver0] SendDir when the WWW server is on, and
// answered 503 when it is off. Every request gives a W3C access line (message kind 7), refusals a log
// line (kind 4).
//
// Simulated: the HTTP/FTP proxy, cache, port mapping and DHCP server only keep what they are given;
// their users and activity are set by tests.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outside/webgate/stand_in.h"

namespace webgate {

inline constexpr std::uint32_t kDefaultMessage = 1129;
inline constexpr std::uintptr_t kKindWWW = 4;
inline constexpr std::uintptr_t kKindW3CAccess = 7;
inline constexpr std::size_t kZizOzizSize = 36;

// The administration callback: the environment block (the URL path, then NAME=value strings, each
// NUL-ended, then an empty string), the submitted form (nullptr when none; one spare NUL follows it)
// and its length. Returns the response block, a 32-bit little-endian length n followed by n bytes of
// page, or nothing for "no answer".
using AdminCallback =
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view environment, const char* form,
                                                            std::uint32_t formLength)>;

void SetAdminCallBack(AdminCallback callback);

// accessList: `count` access entries of 46 bytes (the proxy's access list). True when taken.
bool ConfigWebSoft(std::span<const std::uint8_t> accessList, std::int32_t count, std::uint32_t message,
                   std::uint32_t flags);
// (Re)starts the server as the INI file says. 0 when it runs or is configured off, else the socket
// error number.
int StartWebSoft(WindowHandle window, std::string_view text);
void StopWebSoft();
// Takes the option word; returns the proxies' activity since the previous call.
int CheckWebSoft(std::uint32_t flags);
// The WWW IP filter: `count` access entries of 46 bytes; empty = everybody.
void ConfigWebRight(std::span<const std::uint8_t> entries, std::int32_t count);
void SetBlackList(std::span<const std::uint8_t> list);
void SetMappingList(std::span<const std::uint8_t> list);
// WWW users x 1000 + HTTP proxy users.
int UsersWebSoft();
int MapUsers();
int FtpUsers();
// Fills a record whose first 32-bit field holds 36; non-zero on success.
int GetZizOzizInfo(std::span<std::uint8_t, kZizOzizSize> record);
// address: dotted text and a blank ("255.255.255.255 " = server off); options and ranges: NUL lists.
int StartDHCP(std::string_view address, std::span<const std::uint8_t> options, std::span<const std::uint8_t> block,
              std::int32_t reserved);

namespace control {
bool Running();
std::uint16_t BoundPort();
std::uint32_t Flags();
void SetIniFile(std::string path);  // in place of the mail-transfer library's INI file
void SetAdminDirectory(std::filesystem::path dir);  // in place of the program's "admin" folder
void SetProxyUsers(int http, int ftp, int mapped);
void AddProxyActivity(int requests);
void AddProxyBytes(std::uint64_t received, std::uint64_t sent);
std::string BlackList();
std::string MappingList();
std::string AccessList();
struct Dhcp {
    std::string address;
    std::string ranges;
    std::string options;
    int starts = 0;
};
Dhcp DhcpState();
}  // namespace control

void ResetLibrary();

}  // namespace webgate
