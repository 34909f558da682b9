/*
 * Starts, stops and reconfigures the mail servers of mailxfer and the proxy, name, SOCKS, web and
 * LDAP services of the proxy libraries. Values come from Engine().Settings. RunState flags record
 * which servers run, and every configure call reads and updates them. Flag words for the SOCKS,
 * name and proxy servers are composed from log switches, online state and dial-on-demand. Address
 * and list texts handed to the libraries are NUL-separated and end with an extra NUL.
 */
#include "engine/internet_servers.h"

#include <chrono>
#include <vector>

#include "common/clock.h"
#include "common/codepage.h"
#include "compat/win/ini.h"
#include "compat/win/process.h"
#include "compat/win/system.h"
#include "compat/win/window.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/engine_ui.h"
#include "engine/ip_utils.h"
#include "engine/list_blocks.h"
#include "engine/proxy_libs.h"
#include "engine/run_state.h"
#include "engine/settings_blocks.h"
#include "engine/text_utils.h"

namespace engine {

namespace {

constexpr std::uint32_t kServerStopPauseMs = 500;
constexpr std::size_t kNet2PhoneValueMax = 259;

TServerSettings& S() { return Engine().Settings; }

std::string AddressForLog(std::string_view addressText) {
    // The address text carries its extra NUL for the library; the log shows what stands in front of it.
    auto nul = addressText.find('\0');
    return std::string(addressText.substr(0, nul));
}

common::Bytes EncodeEntries(const std::vector<TIPAccessEntry>& entries) { return EncodeIPAccessList(entries); }

// What the SMTP and SSL SMTP configuration share; `ssl` picks the library calls and the texts.
void ConfigureSMTPLike(bool ssl, bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port,
                       const mailxfer::SendingParams& params, bool relayFilterOn) {
    EngineRunState& r = RunState();
    bool& running = ssl ? r.SSLSMTPServerRunning : r.SMTPServerRunning;
    if (!ssl) mailxfer::SMTPSendingParams(params);
    if (running && (!enabled || restart || restartAlways)) {
        if (ssl) {
            mailxfer::SSLSMTPStop();
        } else {
            mailxfer::StopSMTPServer();
        }
        LogMsg("SMTP: SMTP server deaktivován.");
        running = false;
        PumpMessages(kServerStopPauseMs);
    }
    if (!enabled) return;
    // Without running mail transfer the change is only announced to the user; nothing starts.
    if (!r.MailTransferRunning) {
        Ui().ShowInfo(ssl ? "Změněné údaje pro SSL SMTP server začnou platit až při příštím spuštění programu."
                          : "Změněné údaje pro SMTP server začnou platit až při příštím spuštění programu.");
        return;
    }
    const std::string addressText = ServerAddressText(address, port);
    const bool wasRunning = running;
    int result = ssl ? mailxfer::SSLSMTPStart(params, addressText, -1)
                     : mailxfer::StartSMTPServer(params, addressText, -1);
    if (result == mailxfer::kServerOk) {
        if (!wasRunning) LogMsg(ssl ? "SMTP: SSL SMTP server zapojen." : "SMTP: SMTP server zapojen.");
        running = true;
    } else if (result == mailxfer::kServerNoDomain) {
        LogMsg("SMTP služba nemůže být spuštěna - není konfigurována doména úřadu.");
    } else if (result == mailxfer::kServerPortInUse) {
        LogMsg(ssl ? "SMTP: Chyba při inicializaci SSL SMTP portu - port je již obsazen?"
                   : "SMTP: Chyba při inicializaci SMTP portu - port je již obsazen?");
    }
    // The relay filter is set only on a running server. It gets the encoded relay entries with
    // their count, or an empty block with count 0 when the filter is off.
    if (!running) return;
    if (relayFilterOn) {
        std::vector<TIPAccessEntry> entries;
        ReadRelayIPFilter(entries);
        common::Bytes block = EncodeEntries(entries);
        mailxfer::SetRelayIPFilter(block, static_cast<std::int32_t>(entries.size()));
    } else {
        mailxfer::SetRelayIPFilter({}, 0);
    }
}

void ConfigurePOP3Like(bool ssl, bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port) {
    EngineRunState& r = RunState();
    bool& running = ssl ? r.SSLPOP3ServerRunning : r.POP3ServerRunning;
    // A server left running by this check stays as it is, since the start is skipped.
    if (running && (restart || !enabled || restartAlways)) {
        if (ssl) {
            mailxfer::SSLPOP3Stop();
        } else {
            mailxfer::POP3Stop();
        }
        LogMsg(ssl ? "POP3: SSL POP3 server deaktivován." : "POP3: POP3 server deaktivován.");
        running = false;
        PumpMessages(kServerStopPauseMs);
    }
    if (!enabled || running) return;
    if (!r.MailTransferRunning) {
        Ui().ShowInfo(ssl ? "Změněné údaje pro SSL POP3 server začnou platit až při příštím spuštění programu."
                          : "Změněné údaje pro POP3 server začnou platit až při příštím spuštění programu.");
        return;
    }
    const std::string addressText = ServerAddressText(address, port);
    int result = ssl ? mailxfer::SSLPOP3Start(addressText) : mailxfer::POP3Start(addressText);
    if (result == mailxfer::kServerOk) {
        const std::string head = ssl ? "POP3: SSL POP3 server zapojen" : "POP3: POP3 server zapojen";
        // On a non-default port the whole address:port text is logged, without its NUL. On the
        // default port only a set address is logged. Address 0 on the default port logs none.
        if (port != kDefaultPOP3Port) {
            LogMsg(head + " na IP adrese " + AddressForLog(addressText) + ".");
        } else if (address != 0) {
            LogMsg(head + " na IP adrese " + IPToStrDef(address) + ".");
        } else {
            LogMsg(head + ".");
        }
        running = true;
    } else if (result == mailxfer::kServerPortInUse) {
        LogMsg(ssl ? "POP3: Chyba při inicializaci SSL POP3 portu - port je již obsazen?"
                   : "POP3: Chyba při inicializaci POP3 portu - port je již obsazen?");
    }
}

}  // namespace

// kFlagAlways is in every word. The log, offline and no-dial bits are added from the settings and
// the run state.
std::uint32_t GetSocksFlags() {
    const auto& s = S();
    std::uint32_t w = kFlagAlways;
    if (IsOn(s.ProxyLogEnabled)) w |= kFlagLog;
    if (!RunState().Online) w |= kFlagOffline;
    if (RunState().NoDialOnDemand) w |= kFlagNoDialOnDemand;
    return w;
}

std::uint32_t GetNSFlags() {
    const auto& s = S();
    std::uint32_t w = kFlagAlways;
    if (IsOn(s.NSLogEnabled)) w |= kFlagLog;
    // The name server is not told it is offline when NoDialForDNS is on.
    if (!RunState().Online && !IsOn(s.NoDialForDNS)) w |= kFlagOffline;
    if (RunState().NoDialOnDemand) w |= kFlagNoDialOnDemand;
    return w;
}

std::uint32_t GetProxyFlags() {
    const auto& s = S();
    std::uint32_t w = kFlagProxyBase | kFlagAlways;
    if (IsOn(s.WWWLogEnabled)) w |= kFlagLog;
    if (!RunState().Online) w |= kFlagOffline;
    if (RunState().NoDialOnDemand) w |= kFlagNoDialOnDemand;
    // RemoteLoginMode + 1 is merged into the word through ComposeFlagWord.
    return ComposeFlagWord(w, static_cast<std::uint32_t>(s.RemoteLoginMode + 1), 3);
}

// Only running name and SOCKS servers get new flags, while the web software always gets the proxy
// word. The applied word and dial-on-demand state are recorded in RunState.
void ApplyProxyFlags() {
    EngineRunState& r = RunState();
    ProxyLibraries& p = Proxies();
    if (r.NameServerRunning) p.SetNameServerFlags(GetNSFlags());
    if (r.SocksRunning) p.SetSocksFlags(GetSocksFlags());
    const std::uint32_t proxyWord = GetProxyFlags();
    p.CheckWebSoft(proxyWord);
    r.AppliedProxyFlags = proxyWord;
    if (r.RAProxyRunning) p.RAProxyParams(0, proxyWord);
    r.AppliedNoDialOnDemand = r.NoDialOnDemand;
}

bool StartSocksServerWithAccessList(int port) {
    EngineRunState& r = RunState();
    ProxyLibraries& p = Proxies();
    p.SetSocksPort(port, 0);
    const auto& access = Engine().ProxyAccessList;
    const common::Bytes list = EncodeIPAccessList(access);
    // A start result of 0 means failure here, while StartNameServer reports success with 0.
    if (p.StartSocksServer(list, static_cast<std::int32_t>(access.size()), r.MainWindow, kMsgSocks,
                           GetSocksFlags()) == 0) {
        return false;
    }
    r.SocksRunning = true;
    return true;
}

void StartNameServerLogged(std::span<const std::uint8_t> forbidden) {
    EngineRunState& r = RunState();
    ProxyLibraries& p = Proxies();
    if (p.StartNameServer(r.MainWindow, kMsgNameServer, GetNSFlags()) == 0) {
        r.NameServerRunning = true;
        // The blacklist is handed over only after a successful start and only when it is not
        // empty.
        if (!forbidden.empty()) p.SetNameServerBlackList(forbidden);
        LogMsg("NS: Zpracovávání DNS požadavků zapojeno.");
    } else {
        LogMsg("NS: Chyba při startu zpracovávání DNS požadavků.");
    }
}

std::string ServerAddressText(std::uint32_t address, int port) {
    std::string text = IPToStrDef(address) + ":" + std::to_string(port);
    // The extra NUL makes the size one more than the visible text: port 25 gives "<address>:25"
    // plus NUL.
    text.push_back('\0');
    return text;
}

mailxfer::SendingParams SendingParamsFromSettings(const TServerSettings& s) {
    mailxfer::SendingParams p;
    // The library takes -1 for a true switch and 0 for false.
    p.UseSmartHost = IsOn(s.UseSmartHost) ? -1 : 0;
    p.SmartHost = s.SmartHost;
    p.SendDirect = IsOn(s.SendDirect) ? -1 : 0;
    p.DNSServer1 = s.DNSServer1;
    p.DNSServer2 = s.DNSServer2;
    p.SendingInterval = s.SendingInterval;
    p.MaxTryingInterval = s.MaxTryingInterval;
    return p;
}

// The settings are changed too: a relay check with 0 minutes is set to 120. Example:
// ConnectAttempts 3 with the check on and 0 minutes gives
// "CONNECT_ATTEMPTS=3\0VERIFYRELAYBYPOP3_TIMEOUT=7200\0\0". The 64-bit product keeps minutes × 60
// from overflowing.
std::string BuildSMTPExtraParams(TServerSettings& s) {
    std::string list;
    auto add = [&list](const std::string& item) {
        list += item;
        list.push_back('\0');
    };
    if (RunState().ConnectAttempts >= 1) add("CONNECT_ATTEMPTS=" + std::to_string(RunState().ConnectAttempts));
    if (s.VerifyRelayByPOP3 != 0) {
        if (s.VerifyRelayByPOP3Minutes == 0) s.VerifyRelayByPOP3Minutes = 120;
        add("VERIFYRELAYBYPOP3_TIMEOUT=" + std::to_string(static_cast<std::int64_t>(s.VerifyRelayByPOP3Minutes) * 60));
    } else {
        add("VERIFYRELAYBYPOP3_TIMEOUT=-1");
    }
    list.push_back('\0');
    return list;
}

std::uint32_t GetSMTPFlags() {
    // Bits are only added to the stored SMTPOptions, never cleared.
    std::uint32_t flags = S().SMTPOptions;
    if (RunState().DebugOptions.find('R') != std::string::npos) flags |= 0x10;
    if (S().SMTPServiceState != kServiceOn) flags |= 0x200;
    return flags;
}

void ConfigureSMTPServer(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port,
                         const mailxfer::SendingParams& params, bool relayFilterOn) {
    ConfigureSMTPLike(false, enabled, restart, address, restartAlways, port, params, relayFilterOn);
}

void ConfigureSSLSMTPServer(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port,
                            const mailxfer::SendingParams& params, bool relayFilterOn) {
    ConfigureSMTPLike(true, enabled, restart, address, restartAlways, port, params, relayFilterOn);
}

void ConfigurePOP3Server(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port) {
    ConfigurePOP3Like(false, enabled, restart, address, restartAlways, port);
}

void ConfigureSSLPOP3Server(bool enabled, bool restart, std::uint32_t address, bool restartAlways, int port) {
    ConfigurePOP3Like(true, enabled, restart, address, restartAlways, port);
}

// Each server is enabled only when its own switch is on and its service state is kServiceOn. Both
// SMTP servers follow SMTPServiceState, and both POP3 servers follow POP3ServiceState. Neither
// restart switch is set.
void ConfigureMailServersFromSettings() {
    const TServerSettings& s = S();
    const auto params = SendingParamsFromSettings(s);
    const bool relayFilter = s.UseIPFilterForRelay != 0;
    const bool smtpOn = IsOn(s.SMTPServerOn) && s.SMTPServiceState == kServiceOn;
    const bool pop3On = IsOn(s.POP3ServerOn) && s.POP3ServiceState == kServiceOn;
    ConfigureSMTPServer(smtpOn, false, s.SMTPServerIP, false, s.SMTPPort, params, relayFilter);
    ConfigureSSLSMTPServer(IsOn(s.SSLSMTPServerOn) && s.SMTPServiceState == kServiceOn, false, s.SSLSMTPServerIP,
                           false, s.SSLSMTPPort, params, relayFilter);
    ConfigurePOP3Server(pop3On, false, s.POP3ServerIP, false, s.POP3Port);
    ConfigureSSLPOP3Server(IsOn(s.SSLPOP3ServerOn) && s.POP3ServiceState == kServiceOn, false, s.SSLPOP3ServerIP,
                           false, s.SSLPOP3Port);
}

void ApplyProxyConfig(std::span<const std::uint8_t> forbidden) {
    EngineRunState& r = RunState();
    ProxyLibraries& p = Proxies();

    std::vector<TIPAccessEntry> wwwFilter;
    ReadWWWIPFilter(wwwFilter);
    common::Bytes wwwBlock = EncodeEntries(wwwFilter);
    // The WWW IP filter is always handed over first. When ConfigWebSoft fails, the web start is
    // skipped, but Net2Phone settings are still applied.
    p.ConfigWebRight(wwwBlock, static_cast<std::int32_t>(wwwFilter.size()));

    const auto& access = Engine().ProxyAccessList;
    common::Bytes accessBlock = EncodeEntries(access);
    if (!p.ConfigWebSoft(accessBlock, static_cast<std::int32_t>(access.size()), kMsgWebSoft, GetProxyFlags())) {
        LogMsg("HTTP: Chyba při předávání IP údajů pro WWW/Proxy software.");
    } else {
        if (!forbidden.empty()) p.SetBlackList(forbidden);
        common::Bytes mapping;
        ReadMappingList(mapping);
        if (!mapping.empty()) p.SetMappingList(mapping);
        // The web server logs its own start only while its log switch is on.
        TServerSettings& s = S();
        const std::int32_t wwwLog = s.WWWLogEnabled;
        s.WWWLogEnabled = kOn;
        int started = p.StartWebSoft(r.MainWindow, "");
        // The saved switch is restored as kOn or kOff, so any other on-value comes back as kOn.
        s.WWWLogEnabled = IsOn(wwwLog) ? kOn : kOff;
        // The server is marked running whatever StartWebSoft returned. Only a result of 0 is
        // logged: the first time as loaded, afterwards as reconfigured.
        r.WebServerRunning = true;
        p.CheckWebSoft(GetProxyFlags());
        if (started == 0) {
            LogMsg(r.WebServerFirstStart ? "HTTP: WWW/Proxy software zaveden podle konfigurace."
                                         : "HTTP: WWW/Proxy software rekonfigurován.");
        }
        r.WebServerFirstStart = false;
    }
    ApplyNet2PhoneSettings();
}

void StartLDAP() {
    const TServerSettings& s = S();
    // The text is the admin DN, NUL, the password, then two NULs. UpLDAP runs only when SetLDAP
    // returns 0.
    std::string text = s.LDAPAdminDN;
    text.push_back('\0');
    text += s.LDAPAdminPassword;
    text.push_back('\0');
    text.push_back('\0');
    ProxyLibraries& p = Proxies();
    if (p.SetLDAP(RunState().MainWindow, text) == 0) p.UpLDAP(RunState().MainWindow, text);
}

void ApplyNet2PhoneSettings() {
    const std::string& ini = RunState().ProxyIniFile;
    ProxyLibraries& p = Proxies();
    // A missing or zero Net2Phone port clears the hosts and reads no other key.
    if (win::GetPrivateProfileInt("Net2Phone", "Port", 0, ini) == 0) {
        p.SetNet2PhoneHosts(std::nullopt);
        return;
    }
    static constexpr const char* kKeys[] = {"PriCall", "AltCall", "RegServer1", "RegServer2", "Ext1",
                                            "Ext2",    "Ext3",    "Ext4",       "Ext5",       "Ext6",
                                            "Ext7",    "Ext8",    "Ext9"};
    std::string list;
    for (const char* key : kKeys) {
        std::string value =
            Trim(common::CutChars(win::GetPrivateProfileString("Net2Phone", key, "", ini), kNet2PhoneValueMax));
        if (value.empty()) continue;
        if (value.find(' ') == std::string::npos && value.find('\t') == std::string::npos) value += " hostip";
        list += value;
        list.push_back('\0');
    }
    list.push_back('\0');
    p.SetNet2PhoneHosts(std::string_view(list));
}

// The first word of the command line is the program and the rest are its arguments. Returns 0
// after the process ends, ERROR_FILE_NOT_FOUND for an empty line, or the last error when spawning
// fails. The exit code is -1 when the process reports none. Window messages are not pumped while
// waiting.
int RunAndWait(std::string_view commandLine, std::string_view directory, int* exitCode) {
    std::vector<std::string> args = win::SplitCommandLine(commandLine);
    if (args.empty()) return win::ERROR_FILE_NOT_FOUND;
    const std::string program = args.front();
    args.erase(args.begin());
    win::SpawnOptions options;
    options.workingDir = std::string(directory);
    win::Process process = win::Process::Spawn(program, args, options);
    if (!process) return static_cast<int>(win::GetLastError());
    process.Wait();
    if (exitCode) *exitCode = process.ExitCode().value_or(-1);
    return 0;
}

// Processes pending messages about every 10 ms until ms pass on the engine clock. With ms 0 it
// returns without processing any.
void PumpMessages(std::uint32_t ms) {
    common::Clock& clock = common::GetClock();
    const std::uint64_t end = clock.TickMs() + ms;
    while (clock.TickMs() < end) {
        win::ProcessPendingMessages();
        clock.Sleep(std::chrono::milliseconds(10));
    }
}

}  // namespace engine
