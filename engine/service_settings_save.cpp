// The savers of the mail, DHCP, WWW, SSL and LDAP parts; the proxy, dial-up, FastCGI and general savers
// and the closing steps are in service_settings_save_proxy.cpp.
#include "engine/service_settings_save.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "engine/internet_servers.h"
#include "engine/ip_utils.h"
#include "engine/proxy_libs.h"
#include "engine/run_state.h"
#include "engine/service_ini.h"
#include "engine/text_utils.h"
#include "outside/mailxfer/servers.h"

namespace engine {
namespace {

// The changed keys of one WWW server's section.
void StageWWWServerKeys(SaveRun& run, std::string_view section, const TWWWServerPart& e,
                        const TWWWServerPart& o) {
    // Stages a key only when the edited value differs from the original, and marks the run so the
    // web library is reconfigured at the end.
    auto key = [&](std::string_view name, bool changed, const std::string& value) {
        if (!changed) return;
        run.IniSet(section, name, value);
        run.WebChanged = true;
    };
    // CgiPath is held URL-decoded in the record, so the change test compares decoded texts while
    // the INI file gets the re-encoded form.
    std::string cgiPath = e.CgiPath;
    URLEncode(cgiPath);
    key("SendDir", e.SendDir != o.SendDir, e.SendDir);
    key("IndexFile", e.IndexFile != o.IndexFile, e.IndexFile);
    key("CgiDirectory", e.CgiDirectory != o.CgiDirectory, e.CgiDirectory);
    key("CgiPath", e.CgiPath != o.CgiPath, cgiPath);
    key("UserDirectory", e.UserDirectory != o.UserDirectory, e.UserDirectory);
    key("Port", e.Port != o.Port, std::to_string(e.Port));
    key("UseIPFilter", e.UseIPFilter != o.UseIPFilter, IniFlagText(e.UseIPFilter));
    // The address goes to the key "ip" in IniIPText form, not as a plain number like Port.
    key("ip", e.IP != o.IP, IniIPText(e.IP));
}

}  // namespace

// Every saver returns at once when apply is false, so nothing is staged.
void SaveDHCPSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TDHCPServicePart& e = s.DHCPEdited;
    const TDHCPServicePart& o = s.DHCPOriginal;
    TServerSettings& g = run.Settings;
    Take(run, g.DHCPServiceState, e.State, o.State);
    // Block 8 holds the ranges and options together and is rewritten whole only when its bytes
    // differ.
    if (e.Config != o.Config) run.WriteBlock(kDHCPBlock, e.Config);
    // The part holds DHCPServerOn as an int; IsOn turns both sides into bools, and TakeFlag stores
    // the result as -1/0.
    TakeFlag(run, g.DHCPServerOn, IsOn(e.DHCPServerOn), IsOn(o.DHCPServerOn));
    Take(run, g.DHCPServerIP, e.DHCPServerIP, o.DHCPServerIP);
    // The part keeps minutes but the INI key holds seconds with a trailing space, e.g. 90 minutes
    // gives "5400 ". Widening to 64 bits keeps a large minute count from overflowing the
    // multiplication.
    if (e.LeaseMinutes != o.LeaseMinutes) {
        run.IniSet("dhcp", "defexpirationtime",
                   std::to_string(static_cast<std::int64_t>(e.LeaseMinutes) * 60) + " ");
    }
    Take(run, g.DHCPLogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.DHCPLogFlags, e.LogFlags, o.LogFlags);

    // The DHCP server is restarted on every save, changed or not.
    run.Apply([config = e.Config] {
        // Reads the engine's settings, not the record, because staged operations run only after
        // the engine has taken the new settings.
        const TServerSettings& now = Engine().Settings;
        std::string address = "255.255.255.255";
        if (IsOn(now.DHCPServerOn) && now.DHCPServiceState == kServiceOn) address = IPToStr(now.DHCPServerIP);
        address += ' ';
        std::span<const std::uint8_t> options;
        // Config is ranges, an empty item, then options. The options slice starts at the offset
        // GetSecondNulList finds, and stays empty when it finds none.
        if (auto at = GetSecondNulList(config)) options = std::span<const std::uint8_t>(config).subspan(*at);
        Proxies().StartDHCP(address, options, config, 0);
    });
}

void SaveWWWSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TWWWServicePart& e = s.WWWEdited;
    const TWWWServicePart& o = s.WWWOriginal;
    TServerSettings& g = run.Settings;
    // The SSL key of each server section is written on every save, 0 here and 1 for wwwserver1,
    // whatever changed.
    run.IniSet("wwwserver0", "SSL", "0");
    // Switching either server on or off, or changing the WWW service state, rewrites the www keys
    // of both sections.
    if (e.Server.State != o.Server.State || e.Server.Enabled != o.Server.Enabled ||
        s.SSLWWWEdited.Enabled != s.SSLWWWOriginal.Enabled) {
        // A server runs only when the WWW service state is on and the server itself is enabled.
        // "enabled" is written as 1 when it runs and left untouched otherwise.
        const bool www = e.Server.State == kServiceOn && e.Server.Enabled;
        run.IniSet("wwwserver0", "www", www ? "1" : "0");
        if (www) run.IniSet("wwwserver0", "enabled", "1");
        // The SSL WWW server follows the WWW service's state.
        const bool sslWww = e.Server.State == kServiceOn && s.SSLWWWEdited.Enabled;
        run.IniSet("wwwserver1", "www", sslWww ? "1" : "0");
        if (sslWww) run.IniSet("wwwserver1", "enabled", "1");
        // Compared with the run's settings rather than the original, so the state is copied only
        // when the settings do not already hold it.
        if (g.WWWServiceState != e.Server.State) {
            g.WWWServiceState = e.Server.State;
            run.SettingsChanged = true;
        }
        run.WebChanged = true;
    }
    StageWWWServerKeys(run, "wwwserver0", e.Server, o.Server);
    Take(run, g.WWWLogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.WWWLogFlags, e.LogFlags, o.LogFlags);
    Take(run, g.W3CAccessLog, e.W3CAccessLog, o.W3CAccessLog);
    run.IniSet("wwwserver1", "SSL", "1");
    // The SSL WWW server is saved from its own original and edited copies, with the same per-key
    // rules as the WWW server.
    StageWWWServerKeys(run, "wwwserver1", s.SSLWWWEdited, s.SSLWWWOriginal);
    // The size is checked only for a changed list. A list too long for a block refuses the whole
    // save, so the block is never written.
    if (!IPAccessListsEqual(e.IPFilter, o.IPFilter) && run.CheckIPListSize(e.IPFilter.size())) {
        run.WriteBlock(kWWWIPFilterBlock, EncodeIPAccessList(e.IPFilter));
        run.WebChanged = true;
    }
}

void SaveSSLSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TSSLServicePart& e = s.SSLEdited;
    const TSSLServicePart& o = s.SSLOriginal;
    // The SSL options live only in [ssleay] of the INI file. No server setting changes here, so
    // block 2 is not marked, only the web library.
    auto number = [&](std::string_view key, std::int32_t edited, std::int32_t original) {
        if (edited == original) return;
        run.IniSet("ssleay", key, std::to_string(edited));
        run.WebChanged = true;
    };
    auto text = [&](std::string_view key, const std::string& edited, const std::string& original) {
        if (edited == original) return;
        run.IniSet("ssleay", key, edited);
        run.WebChanged = true;
    };
    number("Verify", e.Verify, o.Verify);
    number("Version", e.Version, o.Version);
    text("cert", e.Cert, o.Cert);
    text("key", e.Key, o.Key);
    text("CAPath", e.CAPath, o.CAPath);
    text("CAFile", e.CAFile, o.CAFile);
    text("cipher", e.Cipher, o.Cipher);
    number("no_tmp_rsa", e.NoTmpRSA, o.NoTmpRSA);
    number("nocert", e.NoCert, o.NoCert);
    number("bugs", e.Bugs, o.Bugs);
}

void SaveLDAPSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TLDAPServicePart& e = s.LDAPEdited;
    const TLDAPServicePart& o = s.LDAPOriginal;
    TServerSettings& g = run.Settings;
    // Set when the port, the state or the address changed; only then is the LDAP server started
    // again.
    bool restart = false;
    Take(run, g.LDAPServiceState, e.State, o.State);
    if (e.LDAPPort != o.LDAPPort || e.State != o.State) {
        // "port" holds 0 while the service is not on, and "portx" always keeps the real port, e.g.
        // state off with port 389 gives port=0 and portx=389.
        run.IniSet("ldap", "port", std::to_string(e.State == kServiceOn ? e.LDAPPort : 0));
        run.IniSet("ldap", "portx", std::to_string(e.LDAPPort));
        restart = true;
    }
    if (e.LDAPIP != o.LDAPIP) {
        run.IniSet("ldap", "ip", IniIPText(e.LDAPIP));
        restart = true;
    }
    // The administrator takes effect at the next start of the LDAP server.
    Take(run, g.LDAPAdminDN, e.LDAPAdminDN, o.LDAPAdminDN);
    Take(run, g.LDAPAdminPassword, e.LDAPAdminPassword, o.LDAPAdminPassword);
    Take(run, g.LDAPLogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.LDAPLogFlags, e.LogFlags, o.LogFlags);
    if (restart) run.Apply([] { StartLDAP(); });
}

void SaveSMTPSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TSMTPServicePart& e = s.SMTPEdited;
    const TSMTPServicePart& o = s.SMTPOriginal;
    TServerSettings& g = run.Settings;
    Take(run, g.SMTPServiceState, e.State, o.State);
    TakeFlag(run, g.SMTPServerOn, e.SMTPServerOn, o.SMTPServerOn);
    Take(run, g.SMTPServerIP, e.SMTPServerIP, o.SMTPServerIP);
    Take(run, g.SMTPPort, e.SMTPPort, o.SMTPPort);
    TakeFlag(run, g.SSLSMTPServerOn, IsOn(e.SSLSMTPServerOn), IsOn(o.SSLSMTPServerOn));
    Take(run, g.SSLSMTPServerIP, e.SSLSMTPServerIP, o.SSLSMTPServerIP);
    Take(run, g.SSLSMTPPort, e.SSLSMTPPort, o.SSLSMTPPort);
    TakeFlag(run, g.ETRNOnConnect, e.ETRNOnConnect, o.ETRNOnConnect);
    Take(run, g.SendETRNPeriodically, e.SendETRNPeriodically, o.SendETRNPeriodically);
    Take(run, g.ETRNIntervalMinutes, e.ETRNIntervalMinutes, o.ETRNIntervalMinutes);
    Take(run, g.ETRNServer, e.ETRNServer, o.ETRNServer);
    Take(run, g.ETRNArgument, e.ETRNArgument, o.ETRNArgument);
    Take(run, g.UseIPFilterForRelay, e.UseIPFilterForRelay, o.UseIPFilterForRelay);
    Take(run, g.VerifyRelayByPOP3, e.VerifyRelayByPOP3, o.VerifyRelayByPOP3);
    TakeFlag(run, g.UseSmartHost, e.UseSmartHost, o.UseSmartHost);
    Take(run, g.SmartHost, e.SmartHost, o.SmartHost);
    // The two DNS servers are taken together: a change in either copies both.
    if (e.DNSServer1 != o.DNSServer1 || e.DNSServer2 != o.DNSServer2) {
        g.DNSServer1 = e.DNSServer1;
        g.DNSServer2 = e.DNSServer2;
        run.SettingsChanged = true;
    }
    // The run's settings take the edited value only when it differs from the original in the
    // record.
    Take(run, g.QueueScanInterval, e.QueueScanInterval, o.QueueScanInterval);
    Take(run, g.SendingInterval, e.SendingInterval, o.SendingInterval);
    Take(run, g.MaxTryingInterval, e.MaxTryingInterval, o.MaxTryingInterval);
    Take(run, g.MaxOutSMTPConnections, e.MaxOutSMTPConnections, o.MaxOutSMTPConnections);
    TakeFlag(run, g.UsePresetRoutes, e.UsePresetRoutes, o.UsePresetRoutes);
    Take(run, g.SMTPLogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.SMTPLogFlags, e.LogFlags, o.LogFlags);
    // Each TakeOption sets or clears its bit only when its flag changed. The bit value can be the
    // flag's inverse, as for kSMTPRelayForAll and kSMTPDoNotSendQueue.
    std::uint32_t& options = g.SMTPOptions;
    TakeOption(run, options, kSMTPAcceptInvalidLocal, e.AcceptInvalidLocalAddresses,
               e.AcceptInvalidLocalAddresses, o.AcceptInvalidLocalAddresses);
    TakeOption(run, options, kSMTPRelayFaxes, e.RelayFaxes, e.RelayFaxes, o.RelayFaxes);
    TakeOption(run, options, kSMTPRelayForAll, !e.RelayForOwnUsersOnly, e.RelayForOwnUsersOnly,
               o.RelayForOwnUsersOnly);
    TakeOption(run, options, kSMTPRejectBlankSender, e.RejectBlankSender, e.RejectBlankSender,
               o.RejectBlankSender);
    TakeOption(run, options, kSMTPCarried40, e.OptionBit6, e.OptionBit6, o.OptionBit6);
    TakeOption(run, options, kSMTPCheckAntispamList, e.UseRBL, e.UseRBL, o.UseRBL);
    // Switching sending from on to off sets kSMTPDoNotSendQueue; switching it back clears it.
    TakeOption(run, options, kSMTPDoNotSendQueue, !e.SendingOn, e.SendingOn, o.SendingOn);
    // Derived on every save from the run's smart-host flag after the takes above: smart host on
    // gives SendDirect off. It does not mark the settings as changed.
    g.SendDirect = IsOn(g.UseSmartHost) ? kOff : kOn;

    // New routes are staged as the engine's new list, and RoutesChanged has block 7 written in the
    // closing steps.
    const bool routesChanged = e.RouteList != o.RouteList;
    if (routesChanged) {
        run.NewPresetRoutes = e.RouteList;
        run.RoutesChanged = true;
    }
    const bool antispamChanged = e.AntispamList != o.AntispamList;
    if (antispamChanged) run.WriteBlock(kAntispamBlock, e.AntispamList);
    // Unlike the WWW filter, a changed relay filter does not mark the web library for
    // reconfiguring.
    if (!IPAccessListsEqual(e.RelayIPFilter, o.RelayIPFilter) &&
        run.CheckIPListSize(e.RelayIPFilter.size())) {
        run.WriteBlock(kRelayIPFilterBlock, EncodeIPAccessList(e.RelayIPFilter));
    }

    // Any of these changes passes the routes and connection limit to the mail transfer again.
    const bool paramsChanged = e.MaxOutSMTPConnections != o.MaxOutSMTPConnections || routesChanged ||
                               e.UsePresetRoutes != o.UsePresetRoutes;
    const bool addressChanged = e.SMTPServerIP != o.SMTPServerIP;
    const bool portChanged = e.SMTPPort != o.SMTPPort;
    const bool sslAddressChanged = e.SSLSMTPServerIP != o.SSLSMTPServerIP;
    const bool sslPortChanged = e.SSLSMTPPort != o.SSLSMTPPort;
    // Staged on every save, changed or not. The change flags and a copy of the antispam list are
    // captured by value.
    run.Apply([=, antispam = e.AntispamList] {
        EngineState& engine = Engine();
        TServerSettings& now = engine.Settings;
        if (paramsChanged) {
            // By the time this runs the engine has taken the staged route list, so its
            // PresetRoutes are the new ones. An empty span is passed when preset routes are off.
            const common::Bytes& routes = engine.PresetRoutes;
            mailxfer::SMTPSetParams(IsOn(now.UsePresetRoutes) ? std::span<const std::uint8_t>(routes)
                                                              : std::span<const std::uint8_t>(),
                                    now.MaxOutSMTPConnections);
        }
        std::uint32_t flags = GetSMTPFlags();
        // Bit 2 is added to the flags when queue processing is off in the run state.
        if (RunState().QueueProcessingOff) flags |= 2;
        SetSMTPExtraParams(flags, BuildSMTPExtraParams(now));
        if (antispamChanged) mailxfer::SMTPSetAntiSpamList(antispam);
        const auto params = SendingParamsFromSettings(now);
        const bool relayFilter = now.UseIPFilterForRelay != 0;
        const bool on = now.SMTPServiceState == kServiceOn;
        // Each server runs only when its own switch and the SMTP service state are both on. The
        // address and port change flags are passed along with the values.
        ConfigureSMTPServer(IsOn(now.SMTPServerOn) && on, addressChanged, now.SMTPServerIP, portChanged,
                            now.SMTPPort, params, relayFilter);
        ConfigureSSLSMTPServer(IsOn(now.SSLSMTPServerOn) && on, sslAddressChanged, now.SSLSMTPServerIP,
                               sslPortChanged, now.SSLSMTPPort, params, relayFilter);
    });
}

void SavePOP3Settings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TPOP3ServicePart& e = s.POP3Edited;
    const TPOP3ServicePart& o = s.POP3Original;
    TServerSettings& g = run.Settings;
    Take(run, g.POP3ServiceState, e.State, o.State);
    TakeFlag(run, g.POP3ServerOn, e.POP3ServerOn, o.POP3ServerOn);
    Take(run, g.POP3ServerIP, e.POP3ServerIP, o.POP3ServerIP);
    Take(run, g.POP3Port, e.POP3Port, o.POP3Port);
    TakeFlag(run, g.SSLPOP3ServerOn, e.SSLPOP3ServerOn, o.SSLPOP3ServerOn);
    Take(run, g.SSLPOP3ServerIP, e.SSLPOP3ServerIP, o.SSLPOP3ServerIP);
    Take(run, g.SSLPOP3Port, e.SSLPOP3Port, o.SSLPOP3Port);
    Take(run, g.POP3LogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.POP3LogFlags, e.LogFlags, o.LogFlags);
    // Changed accounts are staged both as the engine's new list and as their list block.
    if (POP3AccountsDiffer(e.Accounts, o.Accounts)) {
        run.NewPOP3Accounts = e.Accounts;
        run.WriteBlock(kPOP3AccountsBlock, EncodePOP3Accounts(e.Accounts));
    }
    // A change of the POP3 service state reconfigures both the plain and the SSL server.
    const bool plainChanged = e.State != o.State || e.POP3ServerOn != o.POP3ServerOn ||
                              e.POP3ServerIP != o.POP3ServerIP || e.POP3Port != o.POP3Port;
    const bool sslChanged = e.State != o.State || e.SSLPOP3ServerOn != o.SSLPOP3ServerOn ||
                            e.SSLPOP3ServerIP != o.SSLPOP3ServerIP || e.SSLPOP3Port != o.SSLPOP3Port;
    if (plainChanged) {
        // The address change and the port change are captured as separate flags for
        // ConfigurePOP3Server.
        run.Apply([restart = e.POP3ServerIP != o.POP3ServerIP, restartAlways = e.POP3Port != o.POP3Port] {
            const TServerSettings& now = Engine().Settings;
            // The plain server runs only when its switch and the POP3 service state are both on.
            // The SSL server below follows the same rule with its own switch.
            ConfigurePOP3Server(IsOn(now.POP3ServerOn) && now.POP3ServiceState == kServiceOn, restart,
                                now.POP3ServerIP, restartAlways, now.POP3Port);
        });
    }
    if (sslChanged) {
        run.Apply([restart = e.SSLPOP3ServerIP != o.SSLPOP3ServerIP,
                   restartAlways = e.SSLPOP3Port != o.SSLPOP3Port] {
            const TServerSettings& now = Engine().Settings;
            ConfigureSSLPOP3Server(IsOn(now.SSLPOP3ServerOn) && now.POP3ServiceState == kServiceOn, restart,
                                   now.SSLPOP3ServerIP, restartAlways, now.SSLPOP3Port);
        });
    }
}

}  // namespace engine
