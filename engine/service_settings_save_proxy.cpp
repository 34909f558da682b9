// The savers of the proxy, dial-up, FastCGI and general parts and the closing steps of a save.
#include <algorithm>
#include <cctype>
#include <set>

#include "engine/admin_credential.h"
#include "engine/blockfile.h"
#include "engine/dialup_control.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/internet_servers.h"
#include "engine/proxy_libs.h"
#include "engine/run_state.h"
#include "engine/service_ini.h"
#include "engine/service_settings_save.h"
#include "engine/settings_blocks.h"
#include "engine/text_utils.h"
#include "outside/circuitgw/socks.h"
#include "outside/dnslookup/dnslookup.h"
#include "outside/mailxfer/dialup.h"
#include "outside/mailxfer/queues.h"
#include "outside/mailxfer/servers.h"
#include "outside/rtstream/rtstream.h"

namespace engine {

// Copies what the user edited in each settings part into the pending save run and queues the
// runtime work that makes it take effect. Each saver returns at once when apply is false.
// Otherwise it compares the edited part with the original and, for a changed field, sets
// run.Settings (marking SettingsChanged), sets an INI key (marking WebChanged) or writes a block,
// then hands run.Apply a closure that starts, stops or reconfigures a component. Those closures
// read the engine's settings and run state when they run and capture only a few edited values.
// SaveFinalSteps acts on the flags the savers set, so it comes last.
void SaveProxySettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TProxyServicePart& e = s.ProxyEdited;
    const TProxyServicePart& o = s.ProxyOriginal;
    TServerSettings& g = run.Settings;
    Take(run, g.ProxyServiceState, e.State, o.State);
    TakeFlag(run, g.SocksServerOn, e.SocksServerOn, o.SocksServerOn);
    if (e.SocksPort != o.SocksPort) {
        g.SocksPort = static_cast<std::uint16_t>(e.SocksPort);
        run.SettingsChanged = true;
    }
    TakeFlag(run, g.NSOn, e.NSOn, o.NSOn);
    TakeFlag(run, g.NoDialForDNS, e.NoDialForDNS, o.NoDialForDNS);
    TakeFlag(run, g.RealAudioProxyOn, e.RealAudioProxyOn, o.RealAudioProxyOn);
    if (e.RealAudioPort != o.RealAudioPort) {
        g.RealAudioPort = static_cast<std::uint16_t>(e.RealAudioPort);
        run.SettingsChanged = true;
    }

    // A port key with its twin: the plain key is 0 while the service is off, the twin keeps the port.
    const bool stateChanged = e.State != o.State;
    const bool on = e.State == kServiceOn;
    auto twin = [&](std::string_view section, std::string_view key, std::int32_t edited,
                    std::int32_t original) {
        // Nothing is written when neither the port nor the service state changed. A state change
        // rewrites both keys even with an unchanged port, so switching the service off zeroes
        // every plain key. Example: FTPPort 21 with the service switched off gives FTPPort=0 and
        // FTPPortx=21; switching back on writes FTPPort=21 again.
        if (edited == original && !stateChanged) return;
        run.IniSet(section, key, std::to_string(on ? edited : 0));
        run.IniSet(section, std::string(key) + "x", std::to_string(edited));
        run.WebChanged = true;
    };
    twin("Proxy", "FTPPort", e.FTPPort, o.FTPPort);
    twin("Proxy", "TelnetPort", e.TelnetPort, o.TelnetPort);
    twin("Net2Phone", "Port", e.Net2PhonePort, o.Net2PhonePort);
    // The HTTP proxy switch follows the same twin pattern with flag text: proxy is on only while
    // both the service and the switch are on, and proxyx keeps the switch itself.
    if (e.HTTPProxyOn != o.HTTPProxyOn || stateChanged) {
        run.IniSet("wwwserver0", "proxy", IniFlagText(on && e.HTTPProxyOn));
        run.IniSet("wwwserver0", "proxyx", IniFlagText(e.HTTPProxyOn));
        run.WebChanged = true;
    }
    // Unlike the twins, these keys are written only when their own value changed; a service state
    // change does not rewrite them.
    auto key = [&](std::string_view section, std::string_view name, bool changed, const std::string& value) {
        if (!changed) return;
        run.IniSet(section, name, value);
        run.WebChanged = true;
    };
    key("Proxy", "Anonymous", e.Anonymous != o.Anonymous, std::to_string(e.Anonymous));
    key("Proxy", "HTTPPort", e.HTTPPort != o.HTTPPort, std::to_string(e.HTTPPort));
    key("wwwserver0", "ForwardHost", e.ForwardHost != o.ForwardHost, e.ForwardHost);
    key("wwwserver0", "cache", e.CacheOn != o.CacheOn, IniFlagText(e.CacheOn));
    key("Cache", "CachePath", e.CachePath != o.CachePath, e.CachePath);
    key("Cache", "Tidy", e.CacheTidy != o.CacheTidy, std::to_string(e.CacheTidy));
    key("Cache", "Size", e.CacheSize != o.CacheSize, std::to_string(e.CacheSize));
    key("Cache", "Expire", e.CacheExpire != o.CacheExpire, std::to_string(e.CacheExpire));
    key("Cache", "Strict", e.CacheStrict != o.CacheStrict, IniFlagText(e.CacheStrict));
    key("Cache", "Query", e.CacheQuery != o.CacheQuery, IniFlagText(e.CacheQuery));
    key("Cache", "CacheControl", e.CacheControl != o.CacheControl, IniFlagText(e.CacheControl));

    Take(run, g.ProxyLogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.ProxyLogFlags, e.LogFlags, o.LogFlags);
    Take(run, g.NSLogEnabled, e.NSLogEnabled, o.NSLogEnabled);
    Take(run, g.NSLogFlags, e.NSLogFlags, o.NSLogFlags);
    Take(run, g.W3CProxyLog, e.W3CProxyLog, o.W3CProxyLog);
    Take(run, g.W3CCacheLog, e.W3CCacheLog, o.W3CCacheLog);

    // Queued on a switch, port or service-state change. The closure captures only whether the port
    // changed and the forbidden list; whether the server is wanted comes from the engine's
    // settings at the time it runs.
    if (e.SocksServerOn != o.SocksServerOn || e.SocksPort != o.SocksPort || stateChanged) {
        run.Apply([portChanged = e.SocksPort != o.SocksPort, forbidden = e.ForbiddenURLs] {
            EngineRunState& r = RunState();
            const TServerSettings& now = Engine().Settings;
            ProxyLibraries& p = Proxies();
            const bool wanted = IsOn(now.SocksServerOn) && now.ProxyServiceState == kServiceOn;
            // A running server is stopped when it is no longer wanted or its port changed. When it
            // is still wanted on the same port it is left alone, and the start below is skipped
            // because it is still running. Example: running on 1080, port edited to 1081: stop,
            // then start on 1081.
            if (r.SocksRunning && !(wanted && !portChanged)) {
                p.StopSocksServer();
                r.SocksRunning = false;
                LogMsg("SOCKS: SOCKS server zastaven.");
            }
            // The forbidden list is handed to the SOCKS server only after
            // StartSocksServerWithAccessList reports success.
            if (!r.SocksRunning && wanted && StartSocksServerWithAccessList(now.SocksPort)) {
                p.SocksBlackList(forbidden);
                LogMsg("SOCKS: SOCKS server zapojen.");
            }
        });
    }
    // The name server has no port, so it is stopped only when no longer wanted and started only
    // when wanted and not running.
    if (e.NSOn != o.NSOn || stateChanged) {
        run.Apply([forbidden = e.ForbiddenURLs] {
            EngineRunState& r = RunState();
            const TServerSettings& now = Engine().Settings;
            const bool wanted = IsOn(now.NSOn) && now.ProxyServiceState == kServiceOn;
            if (r.NameServerRunning && !wanted) {
                dnslookup::StopNameServer();
                r.NameServerRunning = false;
                LogMsg("NS: Zpracovávání DNS požadavků ukončeno.");
            }
            if (!r.NameServerRunning && wanted) StartNameServerLogged(forbidden);
        });
    }
    if (e.RealAudioProxyOn != o.RealAudioProxyOn || e.RealAudioPort != o.RealAudioPort || stateChanged) {
        run.Apply([portChanged = e.RealAudioPort != o.RealAudioPort] {
            EngineRunState& r = RunState();
            const TServerSettings& now = Engine().Settings;
            const bool wanted = IsOn(now.RealAudioProxyOn) && now.ProxyServiceState == kServiceOn;
            // Same stop rule as SOCKS: a port change forces a stop so that the start below binds
            // the new port.
            if (r.RAProxyRunning && !(wanted && !portChanged)) {
                rtstream::RAProxyStop();
                LogMsg("RAPROXY: RealAudio proxy zastavena.");
                r.RAProxyRunning = false;
            }
            // A proxy that still runs as wanted is not started a second time on its own port.
            if (wanted && !r.RAProxyRunning) {
                const int result = Proxies().RAProxyStart(0, now.RealAudioPort, 0, GetProxyFlags(),
                                                          r.MainWindow, kMsgRAProxy);
                // RAProxyStart reports success as 0. Any other value is logged with its code, and
                // RAProxyRunning stays false.
                if (result == 0) {
                    r.RAProxyRunning = true;
                    LogMsg("RAPROXY: RealAudio proxy spuštěna.");
                } else {
                    LogMsg("RAPROXY: Chyba při startu Real Audio proxy: " + std::to_string(result));
                }
            }
        });
    }
    // A changed forbidden list is pushed to each of the web server, name server and SOCKS server
    // that is running when the closure runs, and it is stored in its block.
    if (e.ForbiddenURLs != o.ForbiddenURLs) {
        run.Apply([forbidden = e.ForbiddenURLs] {
            const EngineRunState& r = RunState();
            ProxyLibraries& p = Proxies();
            if (r.WebServerRunning) p.SetBlackList(forbidden);
            if (r.NameServerRunning) p.SetNameServerBlackList(forbidden);
            if (r.SocksRunning) p.SocksBlackList(forbidden);
        });
        run.WriteBlock(kURLBlackListBlock, e.ForbiddenURLs);
    }
    // Mapping changes reach only the web server, and only while it runs; the block is written
    // either way.
    if (e.MappingList != o.MappingList) {
        run.Apply([mapping = e.MappingList] {
            if (RunState().WebServerRunning) Proxies().SetMappingList(mapping);
        });
        run.WriteBlock(kMappingBlock, e.MappingList);
    }
    // Change is judged by IPAccessListsEqual. A list that CheckIPListSize rejects is neither
    // stored, written nor applied.
    if (!IPAccessListsEqual(e.AccessList, o.AccessList) && run.CheckIPListSize(e.AccessList.size())) {
        run.NewProxyAccessList = e.AccessList;
        run.WriteBlock(kProxyAccessBlock, EncodeIPAccessList(e.AccessList));
        run.WebChanged = true;
        // The closure reconfigures SOCKS from the engine's ProxyAccessList, not from the captured
        // edit, and does nothing when SOCKS is not running.
        run.Apply([] {
            if (!RunState().SocksRunning) return;
            const auto& access = Engine().ProxyAccessList;
            circuitgw::ConfigSockd(EncodeIPAccessList(access), static_cast<std::int32_t>(access.size()),
                                   kMsgSocks, GetSocksFlags());
        });
    }
}

void SaveDialUpSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TDialUpServicePart& e = s.DialUpEdited;
    const TDialUpServicePart& o = s.DialUpOriginal;
    TServerSettings& g = run.Settings;
    const bool stateChanged = e.State != o.State;
    // A state change also sets DialUpOn to match, kOn only for kServiceOn, because
    // DeriveServiceStates rebuilds the state from that flag when the settings are read.
    if (stateChanged) {
        g.DialUpServiceState = e.State;
        g.DialUpOn = e.State == kServiceOn ? kOn : kOff;
        run.SettingsChanged = true;
    }
    // Flags are compared and stored as IsOn results, so the comparison sees only on or off.
    TakeFlag(run, g.DialOnDemand, IsOn(e.DialOnDemand), IsOn(o.DialOnDemand));
    Take(run, g.OnDemandIdleMinutes, e.OnDemandIdleMinutes, o.OnDemandIdleMinutes);
    TakeFlag(run, g.DialPeriodically, IsOn(e.DialPeriodically), IsOn(o.DialPeriodically));
    TakeFlag(run, g.DialPermanently, IsOn(e.DialPermanently), IsOn(o.DialPermanently));
    Take(run, g.DialPeriodMinutes, e.DialPeriodMinutes, o.DialPeriodMinutes);
    Take(run, g.DialPeriodMinimumMinutes, e.DialPeriodMinimumMinutes, o.DialPeriodMinimumMinutes);
    TakeFlag(run, g.DialForMail, IsOn(e.DialForMail), IsOn(o.DialForMail));
    Take(run, g.MailDialMinimumMessages, e.MailDialMinimumMessages, o.MailDialMinimumMessages);
    Take(run, g.MailDialMaxAgeMinutes, e.MailDialMaxAgeMinutes, o.MailDialMaxAgeMinutes);
    Take(run, g.DialUpUserName, e.DialUpUserName, o.DialUpUserName);
    Take(run, g.DialUpPassword, e.DialUpPassword, o.DialUpPassword);
    TakeFlag(run, g.DialForFaxes, IsOn(e.DialForFaxes), IsOn(o.DialForFaxes));
    Take(run, g.FaxDialMinimumCount, e.FaxDialMinimumCount, o.FaxDialMinimumCount);
    Take(run, g.FaxDialMaxAgeMinutes, e.FaxDialMaxAgeMinutes, o.FaxDialMaxAgeMinutes);
    TakeFlag(run, g.DialForPOP3Mail, IsOn(e.DialForPOP3Mail), IsOn(o.DialForPOP3Mail));
    Take(run, g.PermanentDialTimes, e.PermanentDialTimes, o.PermanentDialTimes);
    Take(run, g.PeriodicDialTimes, e.PeriodicDialTimes, o.PeriodicDialTimes);
    Take(run, g.OnDemandDialTimes, e.OnDemandDialTimes, o.OnDemandDialTimes);
    Take(run, g.MailDialTimes, e.MailDialTimes, o.MailDialTimes);
    Take(run, g.POP3MailDialTimes, e.POP3MailDialTimes, o.POP3MailDialTimes);
    Take(run, g.FaxDialTimes, e.FaxDialTimes, o.FaxDialTimes);
    Take(run, g.DialUpEntry, e.DialUpEntry, o.DialUpEntry);
    TakeByteFlag(run, g.UseVPNConnection, IsOn(e.UseVPNConnection), IsOn(o.UseVPNConnection));
    Take(run, g.VPNEntry, e.VPNEntry, o.VPNEntry);
    Take(run, g.VPNUserName, e.VPNUserName, o.VPNUserName);
    Take(run, g.VPNPassword, e.VPNPassword, o.VPNPassword);
    TakeByteFlag(run, g.RunOnConnectBatch, IsOn(e.RunOnConnectBatch), IsOn(o.RunOnConnectBatch));
    Take(run, g.DialUpLogEnabled, e.LogEnabled, o.LogEnabled);
    Take(run, g.DialUpLogFlags, e.LogFlags, o.LogFlags);

    // The modem device name is refreshed on a state change or a new entry, but only where dial-up
    // is supported and an entry is set; otherwise the previous name stays.
    if (stateChanged || e.DialUpEntry != o.DialUpEntry) {
        run.Apply([] {
            EngineRunState& r = RunState();
            const std::string& entry = Engine().Settings.DialUpEntry;
            if (r.DialUpSupported && !entry.empty()) r.ModemDeviceName = mailxfer::GetModemDeviceName(entry);
        });
    }
    // Switching on initialises dial-up and ends the closure. Any other new state hangs up only a
    // connection the engine made itself and still holds a handle for.
    if (stateChanged) {
        run.Apply([] {
            EngineRunState& r = RunState();
            const TServerSettings& now = Engine().Settings;
            if (now.DialUpServiceState == kServiceOn) {
                InitDialUp();
                return;
            }
            if (r.ConnectedByEngine && r.DialConnection != 0) {
                HangUpDialUp();
                LogMsg("DIAL: Dial-up připojení \"" + now.DialUpEntry + "\" ukončeno.");
            }
            // Without dial-up the server counts as connected.
            r.Online = true;
        });
    }
}

void SaveFastCGISettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    // An unchanged FastCGI list writes nothing. Otherwise every edited application is written back
    // in full and WebChanged is set.
    if (s.FastCGIEdited == s.FastCGIOriginal) return;
    run.WebChanged = true;
    win::IniDocument& ini = run.Ini;
    // The application sections as they are, with their AppClass values.
    std::vector<std::pair<std::string, std::string>> existing;
    for (const std::string& section : ini.Sections()) {
        if (IsAppClassSection(section)) existing.emplace_back(section, IniText(ini, section, "AppClass", ""));
    }
    std::set<std::string> kept;
    // Each application is split into fields, with f[0] as its AppClass. It reuses the section that
    // already carries that AppClass, or else takes the first name AppClass0 to AppClass99 missing
    // from the INI. Example: AppClass0 holds a and AppClass1 holds b, and the edit lists b and c.
    // Then b rewrites AppClass1, c goes to AppClass2, and AppClass0 is erased below.
    for (const FastCGIApplication& app : s.FastCGIEdited) {
        const std::vector<std::string> f = SplitFastCGIApplication(app);
        std::string section;
        for (const auto& [name, appClass] : existing) {
            if (appClass == f[0]) {
                section = name;
                break;
            }
        }
        if (section.empty()) {
            for (int n = 0; n < 100; ++n) {
                const std::string candidate = "AppClass" + std::to_string(n);
                if (!ini.HasSection(candidate)) {
                    section = candidate;
                    break;
                }
            }
            // With all hundred names taken the save is refused and the function returns at once,
            // before the removal pass.
            if (section.empty()) {
                run.Refuse("Příliš mnoho aplikací FastCGI. Nastavení nebylo uloženo.");
                return;
            }
        }
        // kept holds AppClass values, so the removal pass keeps every section whose AppClass is
        // still listed.
        kept.insert(f[0]);
        std::string initVars = f[5];
        // InitVars are URL-encoded before storing; an empty value is written as it is.
        if (!initVars.empty()) URLEncode(initVars);
        run.IniSet(section, "AppClass", f[0]);
        run.IniSet(section, "Region", f[1]);
        run.IniSet(section, "BindPath", f[2]);
        run.IniSet(section, "AppPath", f[3]);
        run.IniSet(section, "Role", f[4]);
        run.IniSet(section, "InitVars", initVars);
    }
    // Removal runs only after all writes, so a section name freed here is not reused within the
    // same save.
    for (const auto& [name, appClass] : existing) {
        if (!kept.contains(appClass)) run.IniEraseSection(name);
    }
}

void SaveGeneralSettings(TServiceSettings& s, bool apply, SaveRun& run) {
    if (!apply) return;
    const TGeneralServicePart& e = s.GeneralEdited;
    const TGeneralServicePart& o = s.GeneralOriginal;
    TServerSettings& g = run.Settings;
    Take(run, g.LogFileDays, e.LogFileDays, o.LogFileDays);
    Take(run, g.StatFileDays, e.StatFileDays, o.StatFileDays);
    Take(run, g.LogBufferLines, e.LogBufferLines, o.LogBufferLines);
    TakeFlag(run, g.LogToFile, e.LogToFile, o.LogToFile);
    Take(run, g.RemoteLoginMode, e.RemoteLoginMode, o.RemoteLoginMode);
    TakeFlag(run, g.ConfigAdminOnly, e.ConfigAdminOnly, o.ConfigAdminOnly);
    if (e.AntivirusOptions != o.AntivirusOptions) {
        // The settings field is an unsigned 32-bit value, so it is assigned directly with a cast
        // instead of through Take.
        g.AntivirusOptions = static_cast<std::uint32_t>(e.AntivirusOptions);
        run.SettingsChanged = true;
    }
    Take(run, g.AntivirusNotifyUser, e.AntivirusNotifyUser, o.AntivirusNotifyUser);
    // These integer values go under [main] and are written only when changed.
    auto key = [&](std::string_view name, std::int32_t edited, std::int32_t original) {
        if (edited == original) return;
        run.IniSet("main", name, std::to_string(edited));
        run.WebChanged = true;
    };
    key("remotecontrol", e.RemoteControl, o.RemoteControl);
    key("localftp", e.LocalFTP, o.LocalFTP);
    key("localftpport", e.LocalFTPPort, o.LocalFTPPort);
    key("useipfilterrmc", e.UseIPFilterRMC, o.UseIPFilterRMC);
    // The antivirus values are pushed whenever run.SettingsChanged is set at this point. That
    // includes changes recorded earlier in the same run, not only antivirus edits.
    if (run.SettingsChanged) {
        run.Apply([] {
            const TServerSettings& now = Engine().Settings;
            mailxfer::SetAVGValues(static_cast<std::int32_t>(now.AntivirusOptions), now.AntivirusNotifyUser);
        });
    }
}

// One proxy reconfiguration covers all INI changes of the save. It rebuilds the configuration with
// the forbidden list read back from its block.
void SaveFinalSteps(SaveRun& run) {
    if (run.WebChanged) {
        run.Apply([] {
            common::Bytes forbidden;
            ReadURLBlackList(forbidden);
            ApplyProxyConfig(forbidden);
        });
    }
    // The settings block is written when anything changed or when there is no block file. An error
    // from exists yields false, so an unreadable path also counts as missing. As in
    // WriteMainSettings, only the stored copy gets LayoutConverted = kOn.
    std::error_code ec;
    const std::filesystem::path blockFile = BlockFileName();
    const bool fileMissing = blockFile.empty() || !std::filesystem::exists(blockFile, ec);
    if (run.SettingsChanged || fileMissing) {
        TServerSettings copy = run.Settings;
        copy.LayoutConverted = kOn;
        run.WriteBlock(kSettingsBlock, EncodeServerSettings(copy));
    }
    // A route change without new routes writes an empty block.
    if (run.RoutesChanged) run.WriteBlock(kPresetRoutesBlock, run.NewPresetRoutes.value_or(common::Bytes{}));
    // Always queued, whether or not anything changed. It refreshes the flag words of a running
    // name server and SOCKS server, the web software check, the clients' shared data and the
    // administrator credentials.
    run.Apply([] {
        const EngineRunState& r = RunState();
        ProxyLibraries& p = Proxies();
        if (r.NameServerRunning) p.SetNameServerFlags(GetNSFlags());
        if (r.SocksRunning) p.SetSocksFlags(GetSocksFlags());
        p.CheckWebSoft(GetProxyFlags());
        UpdateClientsMMF();
        SetAdminCredentials();
    });
}

}  // namespace engine
