/*
 * Runs the messaging engine as a service: installs the service variant's hooks and a user
 * interface that never asks anyone, then starts the engine in two stages behind the four entry
 * points. EngineServiceInit installs the hooks, copies argv into strings and runs PrepareEngine,
 * which stops at the first failing step with its start code; only after success does StartServices
 * run. The timer, message and done entries forward to the engine. State is shared through the
 * engine's Engine() and RunState() and one local record of whether the tray icon was placed, which
 * ResetServiceBuild clears along with the hooks.
 */
#include "service/service_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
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
#include "engine/engine_messages.h"
#include "engine/engine_start.h"
#include "engine/engine_state.h"
#include "engine/engine_switches.h"
#include "engine/engine_tick.h"
#include "engine/engine_ui.h"
#include "engine/gate_link.h"
#include "engine/internet_servers.h"
#include "engine/registry_values.h"
#include "engine/run_state.h"
#include "engine/settings_blocks.h"
#include "engine/start_steps.h"
#include "engine/statistics.h"
#include "outside/mailxfer/mailxfer.h"
#include "service/start_texts.h"
#include "service/svc_variants.h"

namespace service {
namespace {

// The host's loop ends at this message (the service loader's stop message).
constexpr win::UINT kLoopEndMessage = 0x921;

using engine::Engine;
using engine::RunState;

// Set only when StartServices places the icon; it decides whether ReAddTrayIcon acts.
struct ServiceBuildState {
    bool trayIconWanted = false;
};

ServiceBuildState& Own() {
    static ServiceBuildState state;
    return state;
}

engine::TServerSettings& S() { return Engine().Settings; }

std::string TrayTip() { return std::string(kProductTitle) + " " + kServiceMark; }

std::string ServerLine(std::string_view what) {
    return std::string(engine::kProductTitle) + " " + engine::kProductVersion + " " + kServiceMark + " " +
           std::string(what);
}

// The gateway's callbacks cut the text in place, so a text that is not theirs is copied first.
void WithCopy(const char* text, void (*callback)(char*)) {
    if (!text) return;
    // The copy lives until the callback returns, so the callback may cut it freely.
    std::string copy(text);
    callback(copy.data());
}
void ShowLine(const char* text) { WithCopy(text, &GateShowTextSvc); }
void WriteLine(const char* text) { WithCopy(text, &GateWriteTextSvc); }
void ErrorLine(const char* text) { WithCopy(text, &GateErrorTextSvc); }

void LogEventLine(const char* text) { engine::LogEvent(text); }
void LogToFileOnlyLine(const char* text) { engine::LogToFileOnly(text); }

// The process's own command line and module, which the gateway gets (not the start parameters).
std::vector<std::string> ProcessCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (std::getline(in, word, '\0')) words.push_back(word);
    return words;
}

std::string ProcessPath() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path.
    return ec ? std::string() : self.string();
}

bool AddTrayIcon() {
    return mailxfer::TaskBarAddIcon(RunState().MainWindow, kTrayCallbackMessage, kTrayIconId, "MICON1", TrayTip());
}

bool ReAddTrayIcon() {
    // Before the icon was first placed nothing is re-added and the result is false; after that,
    // TrayIconShown follows each attempt.
    if (!Own().trayIconWanted) return false;
    RunState().TrayIconShown = AddTrayIcon();
    return RunState().TrayIconShown;
}

// Nobody sits in front of a service: errors and notices go to the log, questions get the answer that
// lets the engine go on without asking, and the tray menu's "&Konec" ends the service's loop.
class ServiceUi final : public engine::EngineUi {
public:
    void ShowError(std::string_view text) override { ShowErrorSvc(text); }
    void ShowInfo(std::string_view text) override { engine::LogMsgP(text); }
    // Every yes-or-no question gets no, whatever its text.
    bool AskYesNo(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> AskOfficeDir(std::string_view, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskLegacyConfigPath(std::string_view) override { return std::nullopt; }
    std::optional<std::size_t> ChooseConfig(const std::vector<std::string>&) override { return std::nullopt; }
    // Returns 0 whatever the menu holds.
    int TrackTrayMenu(const std::vector<engine::TrayMenuItem>&) override { return 0; }
    // A connection asked for from the tray has no time limit.
    std::optional<int> AskDialUpDuration() override { return -1; }
    void CloseMainWindow() override {
        // The end message is posted, not sent, so the host's loop ends on its own thread; without
        // a main window nothing happens.
        if (const win::HWND window = RunState().MainWindow) win::PostMessage(window, kLoopEndMessage, 0, 0);
    }
};

ServiceUi& Ui() {
    static ServiceUi ui;
    return ui;
}

// Steps 1 to 13 of the start: switches, office, configuration and settings. kStartOk or the failure.
std::int32_t PrepareEngine(win::HWND window, HINSTANCE instance, const std::vector<std::string>& args) {
    engine::EngineRunState& r = RunState();
    engine::ReadInstallInfo();
    const common::TDateTime now = common::GetClock().Now();
    r.StartTime = now;
    r.RunningOnNT = true;
    Engine().TickTime = now;
    r.MainWindow = window;
    r.Instance = reinterpret_cast<std::uintptr_t>(instance);
    // Logging to file is on from the start, and it is switched on again after each reset by
    // SetDefaultSettings, so the start's messages reach the file until the stored settings are
    // read.
    S().LogToFile = engine::kOn;
    S().LogFileDays = 0;
    r.TodayDayOfWeek = common::IsoDayOfWeek(now);
    // -1 until StartServices sets the real countdown.
    r.QueueCountdown = -1;

    // Argument 0 is the program file; with no arguments the name is empty, and it is cut to
    // kMaxProgramPath.
    engine::SetBounded(r.ProgramFileName, args.empty() ? std::string() : args[0], engine::kMaxProgramPath);
    std::string programDir;
    engine::SetBounded(programDir, engine::DirectoryOf(r.ProgramFileName), engine::kMaxProgramPath);
    engine::SetProgramDirText(programDir);
    // The office directory starts as the program directory, before ReadEngineSwitches reads the
    // arguments.
    engine::SetOfficeDirText(programDir);
    r.OfficeDirArg.clear();
    engine::SetGateCommandLine(args);
    engine::BindOutsideNotifications();
    engine::ReadEngineSwitches(args);

    mailxfer::SetDezUveder();
    engine::SetDefaultSettings(S(), Engine().ConfigGroup);
    S().SMTPLogEnabled = engine::kOn;
    S().LogToFile = engine::kOn;
    const std::string officeDir = engine::OfficeDirText();
    const int opened = mailxfer::OpenMailOffice(officeDir, window, r.Instance, engine::kMsgSMTP);
    // The office is remembered unless it is unreadable, so it is remembered even when the sockets
    // failed.
    if (opened != mailxfer::kOfficeUnreadable) engine::RememberOfficeDir(officeDir);
    if (opened == mailxfer::kOfficeUnreadable || opened == mailxfer::kOfficeSocketsFailed) {
        // An unreadable office gives kStartOfficeConfig and a socket failure gives kStartWinsock;
        // both are logged with the office directory.
        const std::int32_t code = opened == mailxfer::kOfficeUnreadable ? kStartOfficeConfig : kStartWinsock;
        ShowErrorSvc(StartFailureText(code, officeDir));
        return code;
    }
    // Other results neither fail the start nor turn on mail transfer.
    if (opened == mailxfer::kOfficeOk) r.MailTransferRunning = true;

    // A configuration is looked up by name only when no group was given explicitly and a name was.
    if (!r.ConfigGroupGiven && !r.ConfigName.empty()) {
        const int group = FindConfigByNameSvc(r.ConfigName, officeDir);
        if (group == kConfigNotFound) {
            engine::LogMsg(StartFailureText(kStartNoSuchConfig, officeDir));
            return kStartNoSuchConfig;
        }
        Engine().ConfigGroup = group;
    }
    // A missing office INI gets a configuration section for the current group, so the gateway
    // configuration below has something to read.
    if (!win::FileExists(engine::OfficeIniPath())) engine::CreateConfigSection(Engine().ConfigGroup, "");
    engine::SetProxyIniFile();
    r.GateMainRecord.clear();
    // Only a result of exactly 1 counts as success.
    if (engine::RefreshGateConfig() != 1) {
        ShowErrorSvc(StartFailureText(kStartGateConfig, officeDir));
        return kStartGateConfig;
    }
    engine::UpdateActiveGateServices();
    if (!r.ConfigName.empty()) engine::SetGateConfigName(r.ConfigName);
    // The configuration file name must be set before ReadMainSettings, which reads from it.
    engine::SetConfigFileName(win::NativePath(officeDir), Engine().ConfigGroup);
    engine::SetBounded(r.HelpFileName, engine::ProgramDirText() + "duride.hlp", engine::kMaxFileName);

    // Settings are reset to the chosen group's defaults before reading, so values missing from the
    // file keep their defaults.
    engine::SetDefaultSettings(S(), Engine().ConfigGroup);
    const bool settings = engine::ReadMainSettings();
    const bool access = engine::ReadProxyAccessList();
    const bool accounts = engine::ReadPOP3Accounts();
    // A read failure is logged, but the start goes on and still returns kStartOk.
    if (!settings || !access || !accounts)
        ShowErrorSvc("Chyba při čtení konfigurace \rz \"" + engine::BlockFileName().string() + "\" !");
    // A result of 0 from CheckDialUpSupport means dial-up is supported.
    r.DialUpSupported = mailxfer::CheckDialUpSupport() == 0;
    return kStartOk;
}

// Steps 14 to 24: the start line, then every service, the gateway, the tray icon and the clients.
void StartServices() {
    engine::EngineRunState& r = RunState();
    const engine::TServerSettings& s = S();
    // The log file's name is taken afresh for every line (WriteLogSvc).
    engine::LogSeparator(ServerLine("START"));
    if (engine::IsOn(s.DialUpOn)) {
        engine::InitDialUp();
        // The modem name is looked up only when dial-up is supported and an entry is configured.
        if (r.DialUpSupported && !s.DialUpEntry.empty()) r.ModemDeviceName = mailxfer::GetModemDeviceName(s.DialUpEntry);
    }
    engine::StartAntivirusStep();
    engine::ReadPresetRoutes(Engine().PresetRoutes);
    if (r.MailTransferRunning) engine::StartMailTransferStep();
    // The URL black list is read once and given to both the SOCKS and name server step and the
    // proxy configuration.
    common::Bytes forbidden;
    engine::ReadURLBlackList(forbidden);
    engine::StartSocksAndNameServerStep(forbidden);
    engine::ApplyProxyConfig(forbidden);
    engine::StartLDAP();
    engine::StartDHCPAndStreamingStep();
    engine::RegisterAdministrationCallback();
    mailxfer::EraseOldStatFiles(s.StatFileDays);
    r.QueueBusy = 0;
    // Queues are processed once at start, and only when mail transfer runs.
    if (r.MailTransferRunning) engine::ProcessQueues();
    // The countdown is in seconds: an interval of 15 minutes gives 900.
    r.QueueCountdown = engine::GateQueueIntervalMinutes() * 60;
    r.EngineStarted = true;
    // The gateway is started only when some gateway service flag is set.
    if (engine::GateServiceFlags() != 0) StartGateSvc();
    // If placing the icon fails, both flags stay false and ReAddTrayIcon never tries again.
    if (AddTrayIcon()) {
        Own().trayIconWanted = true;
        r.TrayIconShown = true;
    }
    engine::PublishToClientsStep();
    engine::RequestRemoteMailAtStart();
}

}  // namespace

// Points the engine's hooks at the service versions; EngineServiceInit calls this before anything
// in the engine runs.
void InstallServiceBuild() {
    engine::BuildVariant variant;
    variant.serverLineMark = kServiceMark;
    variant.trayMessage = kTrayCallbackMessage;
    variant.reAddTrayIcon = &ReAddTrayIcon;
    variant.startGate = &StartGateSvc;
    variant.gateShowText = &ShowLine;
    variant.writeLog = &WriteLogSvc;
    engine::SetBuildVariant(std::move(variant));
    engine::SetUi(&Ui());
    engine::SetStatisticsWriter(&engine::LogStatistics);
    SetGateLogWriters({&LogEventLine, &LogToFileOnlyLine});
}

std::int32_t EngineServiceInit(win::HWND window, HINSTANCE instance, std::int32_t argc, char** argv) {
    InstallServiceBuild();
    std::vector<std::string> args;
    // Copying stops at argc or at the first null pointer, whichever comes first; a null argv gives
    // no arguments.
    for (std::int32_t i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    const std::int32_t code = PrepareEngine(window, instance, args);
    // A failed preparation returns its code without starting any service.
    if (code != kStartOk) return code;
    StartServices();
    return kStartOk;
}

std::int32_t EngineServiceOnTimer() {
    engine::EngineOnTimer();
    return 0;
}

win::BOOL EngineServiceMessages(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // Only the low 16 bits select the message: 0x00010400 is handled as 0x0400.
    const std::uint32_t kind = message & 0xFFFF;
    if (kind == kTrayCallbackMessage) {
        engine::EngineProcessMessage(engine::kMsgTray, wParam, lParam);
        // A tray callback is passed on as the engine's tray message, and the host is told FALSE
        // whatever the engine does with it.
        return win::FALSE;
    }
    // The window program's own messages never reach the service's window as engine messages.
    if (kind == engine::kMsgTray) return win::FALSE;
    return engine::EngineProcessMessage(kind, wParam, lParam) ? win::TRUE : win::FALSE;
}

void EngineServiceDone() { engine::EngineDone(); }

EntryPoints ServiceEngineEntries() {
    return {&EngineServiceInit, &EngineServiceOnTimer, &EngineServiceMessages, &EngineServiceDone};
}

int StartGateSvc() {
    // A gateway that has already started is left alone, and the result is 0.
    if (engine::IsGateStarted()) return 0;
    ShowLine("INTR: Startuji INTRANET službu...");
    const int state = engine::StartGateThread(
        BuildGateArgs(ProcessPath(), engine::OfficeDirText(), Engine().ConfigGroup, ProcessCommandLine()));
    // The text callbacks are registered only after the gateway thread has been started.
    engine::RegisterGateCallbacks(&ShowLine, &WriteLine, &ErrorLine);
    ShowLine("INTR: INTRANET služba spuštěna.");
    engine::SetGateStarted();
    return state;
}

void WriteLogSvc(const char* text, bool toFile, bool /*toView*/) {
    // Nothing is written after the log is closed, and a null text is ignored.
    if (!text || engine::LogClosed()) return;
    // Made by the first writer; the start logs before any second thread exists.
    static std::mutex logLock;
    std::lock_guard lock(logLock);
    const engine::EngineState& e = Engine();
    // toView is not used; only the file is written, and only when logging to file is on.
    if (!engine::IsOn(e.Settings.LogToFile) || !toFile) return;
    const std::string name = mailxfer::GetLogFileName(e.ProgramDir.string(), e.Settings.LogFileDays);
    // The file is first opened without O_CREAT and is created with mode 0644 only when it does not
    // exist yet.
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line, so lines of other processes' writers never interleave within a line.
    const std::string bytes = common::Utf8ToCp1250(text) + "\r\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried and a partial write goes on from where it stopped; 0 or
        // another error gives up on the line.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// With no one to see a message box, an error becomes a log line.
void ShowErrorSvc(std::string_view text) { engine::LogMsgP(text); }

bool TrayIconWanted() { return Own().trayIconWanted; }
bool TrayIconPresent() { return RunState().TrayIconShown; }

void ResetServiceBuild() {
    // Clears the tray record and unhooks the variant, the user interface, the statistics writer
    // and the gateway log writers, so InstallServiceBuild can run again from a clean state.
    Own() = ServiceBuildState{};
    engine::SetBuildVariant({});
    engine::SetUi(nullptr);
    engine::SetStatisticsWriter(nullptr);
    SetGateLogWriters({});
}

}  // namespace service
