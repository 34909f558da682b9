#pragma once
// The DNS proxy. It really listens for UDP queries on its port (53 unless set otherwise; tests use a
// free one), so a taken or forbidden port makes the start fail. It resolves nothing: every query is
// answered SERVFAIL (the DNS "server failure") and logged to the window as message kind 0; while the
// proxy is told it is offline with dial on demand allowed, a query also asks for a connection (kind 1,
// text = the client's address).
//
// ParseBlackListEntry is real: it tells whether a forbidden-address line begins with a source address
// and mask ("10.0.0.0 255.0.0.0 *.example.com").
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "outside/dnslookup/stand_in.h"

namespace dnslookup {

inline constexpr std::uint16_t kDefaultPort = 53;
inline constexpr std::uint32_t kFlagLog = 0x4;
inline constexpr std::uint32_t kFlagOffline = 0x8;
inline constexpr std::uint32_t kFlagNoDialOnDemand = 0x40;

// 0 when the proxy runs, else the socket error number.
int StartNameServer(WindowHandle window, std::uint32_t message, std::uint32_t flags);
void StopNameServer();
void SetNameServerBlackList(std::span<const std::uint8_t> list);
// Takes the flag word; returns the number of queries since the previous call (activity).
int SetNameServerFlags(std::uint32_t flags);
// NUL-separated host lines ended by an empty item; empty = none.
void SetNet2PhoneHosts(std::span<const std::uint8_t> list);
// Non-zero when the line starts with a dotted source address and mask followed by a URL; the two
// values are returned with the first octet in the low byte.
int ParseBlackListEntry(std::string_view line, std::uint32_t& address, std::uint32_t& mask);

// The parser is also reached by its export ordinal, as callers that load the library by name do.
inline constexpr int kParseBlackListEntryOrdinal = 5;
using ParseBlackListEntryProc = int (*)(std::string_view line, std::uint32_t& address, std::uint32_t& mask);
// The function of an export ordinal; nullptr for an ordinal the library does not export.
ParseBlackListEntryProc ParseBlackListEntryByOrdinal(int ordinal);

namespace control {
void SetPort(std::uint16_t port);  // 0 = any free port
bool Running();
std::uint16_t BoundPort();
std::uint32_t Flags();
std::string BlackList();
std::string Net2PhoneHosts();
}  // namespace control

void ResetLibrary();

}  // namespace dnslookup
