#pragma once
// The SMTP, SSL SMTP, POP3 and SSL POP3 servers. They really listen on the address they are given, so a
// port that is taken gives the "port in use" result. An incoming connection is announced to the office
// window (1124 for SMTP, 1126 for POP3, kind 1, lParam = the connection's value); when the engine takes
// it over (AcceptSMTPConnection / POP3AcceptConnection) it gets the protocol's "service not available"
// answer and is closed, which is logged through the same message with kind 0. No mail is carried.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace mailxfer {

inline constexpr std::uint32_t kSMTPMessage = 1124;  // default; OpenMailOffice names it
inline constexpr std::uint32_t kPOP3Message = 1126;
inline constexpr int kServerOk = 0;
inline constexpr int kServerNoDomain = 1;
inline constexpr int kServerPortInUse = 3;

struct SendingParams {
    std::int32_t UseSmartHost = 0;  // -1/0
    std::string SmartHost;
    std::int32_t SendDirect = 0;  // -1/0
    std::uint32_t DNSServer1 = 0, DNSServer2 = 0;
    std::int32_t SendingInterval = 0, MaxTryingInterval = 0;
    bool operator==(const SendingParams&) const = default;
};

enum class Server { kSMTP, kSSLSMTP, kPOP3, kSSLPOP3 };

void SMTPSendingParams(const SendingParams& params);
// address: "a.b.c.d:port" as the engine builds it. 0, 1 (no office domain) or 3 (port in use).
// Starting a running server on the same address only takes the new parameters.
int StartSMTPServer(const SendingParams& params, std::string_view address, std::int32_t flag);
void StopSMTPServer();
int SSLSMTPStart(const SendingParams& params, std::string_view address, std::int32_t flag);
void SSLSMTPStop();
// 0 or 3.
int POP3Start(std::string_view address);
void POP3Stop();
int SSLPOP3Start(std::string_view address);
void SSLPOP3Stop();

void AcceptSMTPConnection(std::uint16_t value);
void POP3AcceptConnection(std::uint16_t value);

// entries: `count` access entries of 46 bytes.
void SetRelayIPFilter(std::span<const std::uint8_t> entries, std::int32_t count);
// routes: the preset routes block, empty for none.
void SMTPSetParams(std::span<const std::uint8_t> routes, std::int32_t maxOutConnections);
// list: NUL-separated KEY=VALUE items ended by an empty item.
void SMTPSetParams2(std::uint32_t flags, std::string_view list);
void SMTPSetAntiSpamList(std::span<const std::uint8_t> list);

// Stops all four servers and closes waiting connections.
void StopAllServers();

namespace control {
bool Running(Server server);
std::uint16_t BoundPort(Server server);  // the port really bound (0 when stopped)
std::size_t WaitingConnections(Server server);
SendingParams LastSendingParams();
std::uint32_t SMTPFlags();
std::map<std::string, std::string> SMTPExtraParams();
std::int32_t MaxOutConnections();
std::string Routes();
std::string AntiSpamList();
std::string RelayIPFilter();
std::int32_t RelayIPFilterCount();
}  // namespace control

}  // namespace mailxfer
