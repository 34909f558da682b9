#pragma once
// Counts of the open connections as the outside libraries report them at the moment of the call. They
// decide whether a dial-up line may be hung up, feed the status text and the connection list, and the
// console's close question shows them. Nothing is cached: every call asks the libraries again.
#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "engine/outside_wrappers.h"

#include "outside/gwcore/queue_stats.h"

namespace engine {

// GetWWWUserCount and GetHTTPProxyUserCount: outside_wrappers.h.
int GetFTPUserCount();
int GetSocksUserCount();
int GetStreamingUserCount();
int GetMailSessionCount();

// Mail sessions (while the mail transfer runs) + the proxies' users of the running servers.
int GetActiveConnectionCount();
// FTP, HTTP proxy and SOCKS users of the running servers.
int GetProxyConnectionCount();
int GetGateConnectionCount();

// One mail session of the mail-transfer library's session list.
struct MailSession {
    std::string peer;
    std::uint16_t direction = 0;  // 1 outgoing, 2 incoming
    common::TDateTime start = 0;
    std::string kind;             // "smtp", "ssl_smtp", "pop3", "ssl_pop3"
    std::uint16_t number = 0;
    std::uint32_t received = 0, sent = 0;
};
// The sessions in the list's order (none when the library counts no session).
std::vector<MailSession> MailSessions();

// Fields of one gateway connection record, by index.
inline constexpr std::size_t kGateConnStart = 1;
inline constexpr std::size_t kGateConnReceivedLow = 2;
inline constexpr std::size_t kGateConnReceivedHigh = 3;
inline constexpr std::size_t kGateConnSentLow = 4;
inline constexpr std::size_t kGateConnSentHigh = 5;
inline constexpr std::size_t kGateConnKind = 6;
// Bits of the kind field: the low seven give the kind, this one an outgoing connection.
inline constexpr std::uint32_t kGateConnOutgoing = 0x80;
inline constexpr std::uint32_t kGateConnKindMask = 0x7F;

// The gateway's open connections (given back to the core already).
std::vector<gwcore::GateConnection> GateConnections();

}  // namespace engine
