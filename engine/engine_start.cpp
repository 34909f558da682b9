/*
 * Starts and stops the engine. EngineInit stores the window and arguments, binds the libraries'
 * notifications to the window queue and opens the post office, asking for its folder until it
 * opens or the user cancels. It then resolves the configuration group, reads the gateway and
 * block-file configuration and titles the window. Unless only configuration was asked for, it
 * writes the START separator and starts the services in a fixed order; each early failure sets
 * EndProgram. EngineDone runs once: it stops the servers, waits a bounded time for the
 * mail-transfer library, hangs up, writes statistics and the STOP separator, and closes the log
 * before it removes the tray icon.
 */
#include "engine/engine_start.h"

#include <vector>

#include "common/clock.h"
#include "common/codepage.h"
#include "compat/win/paths.h"
#include "compat/win/window.h"
#include "engine/blockfile.h"
#include "engine/build_variant.h"
#include "engine/config_sections.h"
#include "engine/dialup_control.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/start_steps.h"
#include "engine/engine_switches.h"
#include "engine/engine_ui.h"
#include "engine/gate_link.h"
#include "engine/instance_names.h"
#include "engine/internet_servers.h"
#include "engine/ip_utils.h"
#include "engine/legacy_import.h"
#include "engine/proxy_ini.h"
#include "engine/registry_values.h"
#include "engine/run_state.h"
#include "engine/settings_blocks.h"
#include "engine/statistics.h"
#include "engine/text_utils.h"
#include "outside/circuitgw/stand_in.h"
#include "outside/dirsrv/stand_in.h"
#include "outside/dnslookup/stand_in.h"
#include "outside/gwcore/stand_in.h"
#include "outside/mailxfer/mailxfer.h"
#include "outside/rtstream/stand_in.h"
#include "outside/webgate/stand_in.h"
#include "outside/webinicfg/stand_in.h"

namespace engine {

namespace {

// Hooks filled by SetAdministrationCallback, SetStatisticsWriter and SetTitleSetter. An empty
// statisticsWriter or titleSetter falls back to LogStatistics or SetWindowText.
struct StartLinks {
    AdminCallback adminCallback;
    std::function<void()> statisticsWriter;
    std::function<void(const std::string&)> titleSetter;
};

StartLinks& Links() {
    static StartLinks links;
    return links;
}

TServerSettings& S() { return Engine().Settings; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string ServerLine(std::string_view what) {
    // With an empty serverLineMark the line is title, version and the word; a nonempty mark is
    // inserted with its own trailing space.
    const std::string& mark = Variant().serverLineMark;
    return std::string(kProductTitle) + " " + kProductVersion + " " + (mark.empty() ? "" : mark + " ") +
           std::string(what);
}

// The libraries report to the main window through the window system's queue.
void BindLibraryNotifications() {
    // One lambda serves every library, so each one posts through win::PostMessage to the window it
    // is handed.
    auto post = [](std::uintptr_t window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
        return win::PostMessage(window, msg, wParam, lParam);
    };
    mailxfer::SetPostMessage(post);
    circuitgw::SetPostMessage(post);
    dnslookup::SetPostMessage(post);
    webgate::SetPostMessage(post);
    rtstream::SetPostMessage(post);
    dirsrv::SetPostMessage(post);
    gwcore::SetPostMessage(post);
    webinicfg::SetPostMessage(post);
}

// The office directory dialog, shown again while it is confirmed empty. False when cancelled.
bool AskOfficeDir() {
    EngineRunState& r = RunState();
    std::vector<std::string> recent;
    // Up to three remembered folders, skipping empty slots. The initial folder prefers the
    // command-line folder over the most recent one.
    for (int i = 0; i < 3; ++i) {
        std::string dir = ReadLastOfficeDir(i);
        if (!dir.empty()) recent.push_back(dir);
    }
    std::string initial = !r.OfficeDirArg.empty() ? r.OfficeDirArg : ReadLastOfficeDir(0);
    for (;;) {
        auto answer = Ui().AskOfficeDir(initial, recent);
        if (!answer) return false;
        // An empty answer shows the dialog again; only a missing answer, a cancel, returns false.
        if (answer->empty()) continue;
        SetOfficeDirFrom(*answer);
        return true;
    }
}

// The post office: 0 open (or opened without the library), else the start result that ends the start.
int OpenOffice() {
    EngineRunState& r = RunState();
    for (;;) {
        const std::string officeDir = OfficeDirText();
        // Loops until the office opens, a fatal error occurs or the user cancels. A folder without
        // mvyx.emi goes straight to the dialog.
        if (win::FileExists(officeDir + "mvyx.emi")) {
            mailxfer::SetDezUveder();
            // Defaults are applied and file and SMTP logging are forced on before the office
            // opens; EngineInit reads the full configuration later.
            SetDefaultSettings(S(), Engine().ConfigGroup);
            S().LogToFile = kOn;
            S().SMTPLogEnabled = kOn;
            int result = mailxfer::OpenMailOffice(officeDir, r.MainWindow, r.Instance, kMsgSMTP);
            // The folder is remembered for every result except an unreadable configuration,
            // including a socket failure.
            if (result != mailxfer::kOfficeUnreadable) RememberOfficeDir(officeDir);
            if (result == mailxfer::kOfficeOk) {
                r.MailTransferRunning = true;
                return kStartOk;
            }
            if (result == mailxfer::kOfficeSocketsFailed) {
                Ui().ShowError("Chyba při inicializaci Windows Sockets!");
                r.EndProgram = true;
                return kStartSocketsFailed;
            }
            // Results other than OK, socket failure and unreadable still count as a successful
            // start, but MailTransferRunning stays unset, so the later mail-transfer steps are
            // skipped.
            if (result != mailxfer::kOfficeUnreadable) return kStartOk;
            // Only an unreadable configuration shows this error and then falls through to the
            // folder dialog for another try.
            Ui().ShowError("Chyba při čtení MailVyx konfigurace\rz" + Quoted(officeDir) + " !");
        }
        if (!AskOfficeDir()) {
            r.EndProgram = true;
            return kStartOfficeCancelled;
        }
    }
}

void OfferTakeOver() {
    const std::string programDir = ProgramDirText();
    std::string candidate;
    const std::string legacyDir = GetLegacyServerDir();
    // Searched in order: the legacy server's folder, the program folder, then its parent; the
    // first existing settings file is offered.
    if (!legacyDir.empty() && win::FileExists(legacyDir + kLegacySettingsFile)) {
        candidate = legacyDir + kLegacySettingsFile;
    } else if (win::FileExists(programDir + kLegacySettingsFile)) {
        candidate = programDir + kLegacySettingsFile;
    } else if (win::FileExists(programDir + "..\\" + kLegacySettingsFile)) {
        candidate = programDir + "..\\" + kLegacySettingsFile;
    }
    // The user is asked even without a candidate when a legacy server is installed. A cancelled or
    // blank answer imports nothing.
    if (candidate.empty() && !IsLegacyServerInstalled()) return;
    auto answer = Ui().AskLegacyConfigPath(candidate);
    const std::string path = answer ? Trim(*answer) : std::string();
    if (path.empty()) return;
    // The import receives the folder of the chosen path in native form, not the file itself.
    if (ImportLegacyConfig(win::NativePath(DirectoryOf(path)))) {
        Ui().ShowInfo("Importování konfigurace bylo úspěšné.");
    } else {
        Ui().ShowError("Při importování konfigurace došlo k chybě.");
    }
}

void ReadConfiguration() {
    // Defaults come first, so values that are not read keep them. All three reads run even if one
    // fails, and one error names the block file.
    SetDefaultSettings(S(), Engine().ConfigGroup);
    const bool settings = ReadMainSettings();
    const bool access = ReadProxyAccessList();
    const bool accounts = ReadPOP3Accounts();
    if (!settings || !access || !accounts) {
        Ui().ShowError("Chyba při čtení konfigurace\rz" + Quoted(BlockFileName().string()) + " !");
    }
}

void SetMainWindowTitle() {
    const EngineRunState& r = RunState();
    // The office name enters the title only while mail transfer runs.
    const std::string office = r.MailTransferRunning ? mailxfer::GetOfficeName() : std::string();
    const std::string caption = GetConfigCaption(GateConfigName(), Engine().ConfigGroup);
    const std::string title = MainWindowTitle(GetInstanceCaption(office, caption));
    if (Links().titleSetter) {
        Links().titleSetter(title);
    } else if (r.MainWindow != 0) {
        win::SetWindowText(r.MainWindow, title);
    }
}

void StartAntivirus() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    common::Bytes antispam;
    // The antispam list and AVG values are passed on, and AVGReady is set, on every start. A
    // message appears only when mail checking is enabled.
    ReadAntispamList(antispam);
    mailxfer::SMTPSetAntiSpamList(antispam);
    mailxfer::SetAVGValues(static_cast<std::int32_t>(s.AntivirusOptions), s.AntivirusNotifyUser);
    std::string version;
    r.AVGReady = mailxfer::AVGInfo(version) != 0;
    if ((s.AntivirusOptions & kAVCheckMail) == 0) return;
    if (r.AVGReady) {
        LogMsg("Antivirový systém AVG inicializován.");
    } else {
        Ui().ShowError("Antivirový systém AVG se nepodařilo inicializovat" +
                       (version.empty() ? std::string() : " (" + version + ")") + "!");
    }
}

void StartMailTransfer() {
    const TServerSettings& s = S();
    const common::Bytes& routes = Engine().PresetRoutes;
    // Preset routes are passed only when UsePresetRoutes is on; otherwise an empty span goes.
    mailxfer::SMTPSetParams(IsOn(s.UsePresetRoutes) ? std::span<const std::uint8_t>(routes)
                                                    : std::span<const std::uint8_t>(),
                            s.MaxOutSMTPConnections);
    std::uint32_t flags = GetSMTPFlags();
    // The flag value 2 is added when queue processing is switched off.
    if (RunState().QueueProcessingOff) flags |= 2;
    SetSMTPExtraParams(flags, BuildSMTPExtraParams(S()));
    ConfigureMailServersFromSettings();
}

void StartSocksAndNameServer(const common::Bytes& forbidden) {
    const TServerSettings& s = S();
    // Each proxy starts only when its own switch and the proxy service state are on. The blacklist
    // is applied only after a successful SOCKS start and only when it is not empty.
    if (IsOn(s.SocksServerOn) && s.ProxyServiceState == kServiceOn) {
        if (StartSocksServerWithAccessList(s.SocksPort)) {
            if (!forbidden.empty()) Proxies().SocksBlackList(forbidden);
            LogMsg("SOCKS: SOCKS server zapojen.");
        } else {
            LogMsg("SOCKS: Chyba při startu SOCKS serveru.");
        }
    }
    if (IsOn(s.NSOn) && s.ProxyServiceState == kServiceOn) StartNameServerLogged(forbidden);
}

void StartDHCPAndStreaming() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    ProxyLibraries& p = Proxies();
    if (IsOn(s.DHCPServerOn) && s.DHCPServiceState == kServiceOn) {
        common::Bytes block;
        ReadDHCPConfig(block);
        std::span<const std::uint8_t> options;
        // The DHCP options start at the offset GetSecondNulList finds; without one they stay
        // empty, while the whole block is still passed.
        if (auto offset = GetSecondNulList(block)) options = std::span<const std::uint8_t>(block).subspan(*offset);
        p.StartDHCP(IPToStrDef(s.DHCPServerIP), options, block, 0);
    }
    if (IsOn(s.RealAudioProxyOn) && s.ProxyServiceState == kServiceOn) {
        // A result of zero means the streaming proxy started; any other value is logged as its
        // error code.
        int result = p.RAProxyStart(0, kStreamingProxyPort, 0, GetProxyFlags(), r.MainWindow, kMsgRAProxy);
        if (result == 0) {
            r.RAProxyRunning = true;
            LogMsg("RAPROXY: RealAudio proxy spuštěna.");
        } else {
            LogMsg("RAPROXY: Chyba při startu Real Audio proxy: " + std::to_string(result));
        }
    }
}

void PublishToClients() {
    EngineRunState& r = RunState();
    // The state word is 2 when dial-up is switched on and supported, else 0. The same word is
    // stored in the run state and published through the shared map.
    std::uint32_t word = IsOn(S().DialUpOn) && r.DialUpSupported ? 2 : 0;
    r.ClientsStateWord = word;
    const std::string office = r.MailTransferRunning ? mailxfer::GetOfficeName() : std::string();
    r.ClientsMMFExists = mailxfer::SetLegacyhubMMF(r.MainWindow, word, office, r.ClientsHandles);
    UpdateClientsMMF();
    ApplyProxyFlags();
}

void StartServices() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // With no block file yet, the configuration wizard runs before any service starts.
    if (!std::filesystem::exists(BlockFileName())) Ui().RunConfigWizard(true);
    if (IsOn(s.DialUpOn)) {
        InitDialUp();
        // The modem name is looked up only when dial-up is supported and an entry is named.
        if (r.DialUpSupported && !s.DialUpEntry.empty()) r.ModemDeviceName = mailxfer::GetModemDeviceName(s.DialUpEntry);
    }
    StartAntivirus();
    ReadPresetRoutes(Engine().PresetRoutes);
    if (r.MailTransferRunning) StartMailTransfer();
    // The URL blacklist is read once, used by SOCKS, the name server and the proxy configuration,
    // then cleared.
    common::Bytes forbidden;
    ReadURLBlackList(forbidden);
    StartSocksAndNameServer(forbidden);
    ApplyProxyConfig(forbidden);
    StartLDAP();
    StartDHCPAndStreaming();
    Proxies().SetAdminCallBack(Links().adminCallback);
    forbidden.clear();
    mailxfer::EraseOldStatFiles(s.StatFileDays);
    // QueueBusy is cleared before the first queue pass. QueueCountdown then comes from the gateway
    // interval in minutes, so 5 gives 300. EngineStarted is set before the gate starts and the
    // clients are informed.
    r.QueueBusy = 0;
    if (r.MailTransferRunning) ProcessQueues();
    r.QueueCountdown = GateQueueIntervalMinutes() * 60;
    r.EngineStarted = true;
    if (GateServiceFlags() != 0) StartGate();
    PublishToClients();
    RequestRemoteMailAtStart();
}

}  // namespace

void SetProxyIniFile() {
    EngineRunState& r = RunState();
    // The office folder is preferred and the program folder used when it is empty; a trailing
    // separator is ensured before the ini name is appended.
    std::string dir = OfficeDirText();
    if (dir.empty()) dir = ProgramDirText();
    dir = WithTrailingSeparator(dir);
    r.ProxyIniFile = dir + ProxyIniBaseName(Engine().ConfigGroup);
    mailxfer::SetININame(r.ProxyIniFile);
    mailxfer::SetINIPath(dir);
    Proxies().NastavIni(0);
}

void SetAdministrationCallback(AdminCallback callback) { Links().adminCallback = std::move(callback); }
void SetStatisticsWriter(std::function<void()> writer) { Links().statisticsWriter = std::move(writer); }
void SetTitleSetter(std::function<void(const std::string&)> setter) { Links().titleSetter = std::move(setter); }

int EngineInit(win::HWND window, std::uintptr_t instance, int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Null argv entries become empty strings, so every element of args is a valid string.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return EngineInit(window, instance, args);
}

int EngineInit(win::HWND window, std::uintptr_t instance, const std::vector<std::string>& args) {
    EngineRunState& r = RunState();
    ReadInstallInfo();
    const common::TDateTime now = common::GetClock().Now();
    r.StartTime = now;
    // RunningOnNT is set true unconditionally here, which skips the message pumping in
    // EngineDone's wait loop.
    r.RunningOnNT = true;
    Engine().TickTime = now;
    r.MainWindow = window;
    r.Instance = instance;
    // File logging is forced on with LogFileDays 0 for the start, until the settings are replaced.
    S().LogToFile = kOn;
    S().LogFileDays = 0;
    r.TodayDayOfWeek = common::IsoDayOfWeek(now);
    r.QueueCountdown = -1;

    // The program path and its folder are cut to kMaxProgramPath. The office folder starts as the
    // program folder until the office dialog or the switches change it.
    SetBounded(r.ProgramFileName, args.empty() ? std::string() : args[0], kMaxProgramPath);
    std::string programDir;
    SetBounded(programDir, DirectoryOf(r.ProgramFileName), kMaxProgramPath);
    SetProgramDirText(programDir);
    SetOfficeDirText(programDir);
    r.OfficeDirArg.clear();
    SetGateCommandLine(args);
    BindLibraryNotifications();

    ReadEngineSwitches(args);

    if (int result = OpenOffice(); result != kStartOk) return result;

    // A configuration named on the command line is looked up only when no group was given, and
    // kConfigDeclined ends the start.
    if (!r.ConfigGroupGiven && !r.ConfigName.empty()) {
        Engine().ConfigGroup = FindConfigByName(r.ConfigName);
        if (Engine().ConfigGroup == kConfigDeclined) {
            LogMsg("Neexistující konfigurace - program bude ukončen!");
            r.EndProgram = true;
            return kStartNoSuchConfig;
        }
    }
    // A missing office ini gets a section for the group before the proxy ini name is derived from
    // it.
    if (!win::FileExists(OfficeIniPath())) CreateConfigSection(Engine().ConfigGroup, "");
    SetProxyIniFile();

    r.GateMainRecord.clear();
    // Any result other than 1 counts as an unreadable gateway configuration.
    if (RefreshGateConfig() != 1) {
        Ui().ShowError("Chyba při čtení konfigurace z" + Quoted(OfficeIniPath()) + " !");
        r.EndProgram = true;
        return kStartGateConfigUnreadable;
    }
    UpdateActiveGateServices();
    if (!r.ConfigName.empty()) SetGateConfigName(r.ConfigName);

    SetConfigFileName(win::NativePath(OfficeDirText()), Engine().ConfigGroup);
    SetBounded(r.HelpFileName, ProgramDirText() + "duride.hlp", kMaxFileName);

    // Import is offered only for configuration group 1 and only while no block file exists.
    if (!std::filesystem::exists(BlockFileName()) && Engine().ConfigGroup == 1) OfferTakeOver();
    ReadConfiguration();
    SetMainWindowTitle();
    r.AdminConsoleMenuVisible = !GetAdminConsoleCommand().empty();
    // Applied after the configuration is read, so the view's limit comes from the configured
    // LogBufferLines.
    SetLogViewMaxLines(S().LogBufferLines);
    r.DialUpSupported = mailxfer::CheckDialUpSupport() == 0;

    if (!r.ConfigOnly) {
        // The mail-transfer namer is installed only when file logging is still on after reading;
        // otherwise WriteLog's default calls the same library function.
        if (IsOn(S().LogToFile)) {
            SetLogFileNamer([](const std::filesystem::path& dir, int days) {
                return mailxfer::GetLogFileName(dir.string(), days);
            });
        }
        LogSeparator(ServerLine("START"));
    }
    // A configuration-only run returns here with no service started and no START line.
    if (r.ConfigOnly) return kStartOk;

    StartServices();
    return kStartOk;
}

void EngineDone() {
    EngineRunState& r = RunState();
    // The EngineDone flag makes every later call do nothing.
    if (r.EngineDone) return;
    r.EngineDone = true;
    r.EngineStopping = true;
    ProxyLibraries& p = Proxies();

    if (r.SMTPServerRunning) mailxfer::StopSMTPServer();
    if (r.POP3ServerRunning) mailxfer::POP3Stop();
    if (r.SSLSMTPServerRunning) mailxfer::SSLSMTPStop();
    if (r.SSLPOP3ServerRunning) mailxfer::SSLPOP3Stop();
    if (r.SocksRunning) p.StopSocksServer();
    if (r.WebServerRunning) p.StopWebSoft();
    // All server flags are cleared, whether or not each stop ran.
    r.SMTPServerRunning = r.POP3ServerRunning = r.SSLSMTPServerRunning = r.SSLPOP3ServerRunning = false;
    r.SocksRunning = r.WebServerRunning = false;

    if (r.MailTransferRunning) {
        // The library may hang; the stop goes on after a bounded wait so that the program can end.
        r.MailTransferStop.Pending = -1;
        mailxfer::RequestMailTransferStop(r.MailTransferStop);
        common::Clock& clock = common::GetClock();
        const std::uint64_t deadline = clock.TickMs() + r.MailTransferStopTimeoutMs;
        while (r.MailTransferStop.Done == 0 && clock.TickMs() < deadline) {
            // Messages are pumped only when RunningOnNT is false, and EngineInit sets it true.
            if (!r.RunningOnNT) win::ProcessPendingMessages();
            clock.Sleep(std::chrono::milliseconds(10));
        }
        if (r.MailTransferStop.Done == 0) {
            LogMsg("SMTP: Knihovna pro přenos pošty neukončila činnost do " +
                   std::to_string(r.MailTransferStopTimeoutMs / 1000) + " sec., ukončování pokračuje bez ní.");
        }
        // Pending returns to 0 whether or not the library finished, so mail-server lines are
        // logged again.
        r.MailTransferStop.Pending = 0;
    }
    // The line is hung up only when the engine connected it or a dial is under way, and a
    // connection handle exists.
    if ((r.ConnectedByEngine || r.Dialing) && r.DialConnection != 0) HangUpDialUp();
    mailxfer::CloseMailOffice();
    if (Links().statisticsWriter) {
        Links().statisticsWriter();
    } else {
        LogStatistics();
    }
    if (IsGateStarted()) StopGate();
    // The STOP separator is written before CloseLog, because every writer does nothing after it.
    if (!r.ConfigOnly) {
        LogSeparator(ServerLine("STOP"));
        WriteLogLine("");
    }
    if (r.ClientsMMFExists) {
        mailxfer::DestroyLegacyhubMMF(r.ClientsHandles);
        r.ClientsMMFExists = false;
    }
    // Logging ends here; the tray icon is removed afterwards without a log line.
    CloseLog();
    if (r.TrayIconShown) {
        mailxfer::TaskBarDeleteIcon(r.MainWindow, 1);
        r.TrayIconShown = false;
    }
}

// The start's steps that the service build's start takes over unchanged.
void BindOutsideNotifications() { BindLibraryNotifications(); }
void StartAntivirusStep() { StartAntivirus(); }
void StartMailTransferStep() { StartMailTransfer(); }
void StartSocksAndNameServerStep(const common::Bytes& forbidden) { StartSocksAndNameServer(forbidden); }
void StartDHCPAndStreamingStep() { StartDHCPAndStreaming(); }
void RegisterAdministrationCallback() { Proxies().SetAdminCallBack(Links().adminCallback); }
void PublishToClientsStep() { PublishToClients(); }

void RequestRemoteMailAtStart() {
    const EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // Remote mail is requested at start only when mail transfer runs, the SMTP server is switched
    // on with its service state on, the line is already online, and ETRN is set for connect or
    // periodic sending.
    if (r.MailTransferRunning && IsOn(s.SMTPServerOn) && s.SMTPServiceState == kServiceOn && r.Online &&
        (IsOn(s.ETRNOnConnect) || s.SendETRNPeriodically != 0)) {
        RequestRemoteMail();
    }
}

}  // namespace engine
