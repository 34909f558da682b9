#pragma once
// The engine's internet servers: SMTP, SSL SMTP, POP3 and SSL POP3 on their address and port (the
// mail-transfer library), the web server and proxy with port mapping, the LDAP service, the Net2Phone
// hosts of the DNS proxy, and the flag words that tell the proxies about the dial-up state. The start,
// the settings' apply and the wizard call these with the current server settings.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/outside_wrappers.h"
#include "engine/server_settings.h"
#include "outside/mailxfer/servers.h"

namespace engine {

// Notification messages of the libraries (WM_USER + 100 ...).
inline constexpr std::uint32_t kMsgSMTP = 1124;
inline constexpr std::uint32_t kMsgSocks = 1125;
inline constexpr std::uint32_t kMsgPOP3 = 1126;
inline constexpr std::uint32_t kMsgNameServer = 1127;
inline constexpr std::uint32_t kMsgDialUp = 1128;
inline constexpr std::uint32_t kMsgWebSoft = 1129;
inline constexpr std::uint32_t kMsgTray = 1130;
inline constexpr std::uint32_t kMsgDiagnostic = 1131;
inline constexpr std::uint32_t kMsgExitRequest = 1132;
inline constexpr std::uint32_t kMsgRAProxy = 1133;
inline constexpr std::uint32_t kMsgOutsideText = 2024;
inline constexpr std::uint32_t kMsgGateShow = 0x1402;
inline constexpr std::uint32_t kMsgGateError = 0x1406;
inline constexpr std::uint32_t kMsgGateWrite = 0x1410;

inline constexpr std::uint16_t kStreamingProxyPort = 1090;
inline constexpr int kDefaultPOP3Port = 110;

// Flag words of the proxies.
inline constexpr std::uint32_t kFlagLog = 4;
inline constexpr std::uint32_t kFlagOffline = 8;
inline constexpr std::uint32_t kFlagNoDialOnDemand = 0x40;
inline constexpr std::uint32_t kFlagProxyBase = 0x80;
inline constexpr std::uint32_t kFlagAlways = 0x10000;

std::uint32_t GetSocksFlags();
std::uint32_t GetNSFlags();
std::uint32_t GetProxyFlags();
// Hands the current words to the running proxies and remembers what was applied.
void ApplyProxyFlags();

// Starts the SOCKS server on `port` with the engine's proxy access list; true (and SocksRunning) when
// it runs. The callers log and hand over the forbidden addresses as their moments ask.
bool StartSocksServerWithAccessList(int port);
// Starts the DNS proxy with its log line; the forbidden addresses go to it when there are any.
void StartNameServerLogged(std::span<const std::uint8_t> forbidden);

// The dotted address, ":", the port and one extra NUL.
std::string ServerAddressText(std::uint32_t address, int port);
mailxfer::SendingParams SendingParamsFromSettings(const TServerSettings& s);

// NUL-separated KEY=VALUE items ended by an empty item; a stored VerifyRelayByPOP3Minutes of 0 is first
// replaced by 120 in the settings.
std::string BuildSMTPExtraParams(TServerSettings& s);
std::uint32_t GetSMTPFlags();

void ConfigureSMTPServer(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port,
                         const mailxfer::SendingParams& params, bool relayFilterOn);
void ConfigureSSLSMTPServer(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port,
                            const mailxfer::SendingParams& params, bool relayFilterOn);
void ConfigurePOP3Server(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port);
void ConfigureSSLPOP3Server(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port);
// The four mail servers from the settings, as the start does it (no restart requests).
void ConfigureMailServersFromSettings();

// Configures and starts the web server and proxy; `forbidden` is the forbidden-address list (block 5).
void ApplyProxyConfig(std::span<const std::uint8_t> forbidden);
void StartLDAP();
void ApplyNet2PhoneSettings();

// Runs a command line (split by the Windows rules, never through a shell) in `directory` and waits for
// it while dispatching nothing. 0, or the system error when it could not be started; `exitCode` gets the
// program's exit code.
int RunAndWait(std::string_view commandLine, std::string_view directory, int* exitCode = nullptr);

// Dispatches the calling thread's window messages for `ms` milliseconds of the engine's clock.
void PumpMessages(std::uint32_t ms);

}  // namespace engine
