#pragma once
// The engine's run state: what the start, the tick, the message handler and the stop share beside the
// configuration variables of engine_state.h (group, folders, tick time, settings and lists), and what the
// console and the web administration read. One object per process, reached through RunState();
// ResetRunState() puts it and the configuration variables back to the values of a fresh process (test
// fixtures, and a host that runs the engine more than once).
//
// Texts with a length limit are cut to it where they are set (SetBounded), never written past it.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/record.h"
#include "compat/win/types.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/tray_clients.h"

namespace engine {

// Length limits of the engine's texts, in characters.
inline constexpr std::size_t kMaxProgramPath = 260;
inline constexpr std::size_t kMaxOfficeDir = 256;
inline constexpr std::size_t kMaxDebugOptions = 255;
inline constexpr std::size_t kMaxETRNDomain = 260;
inline constexpr std::size_t kMaxFileName = 260;

// The start results of EngineInit.
inline constexpr int kStartOk = 0;
inline constexpr int kStartOfficeCancelled = 1;
inline constexpr int kStartSocketsFailed = 2;
inline constexpr int kStartGateConfigUnreadable = 5;
inline constexpr int kStartNoSuchConfig = 8;

// ConfigGroup after the user declined every configuration.
inline constexpr int kConfigDeclined = -2;

struct EngineRunState {
    // Start (program entry and EngineInit).
    win::HWND MainWindow = 0;
    std::uintptr_t Instance = 0;
    std::string ProgramFileName;
    std::string OfficeDirArg;
    bool ConfigGroupGiven = false;
    std::string ConfigName;
    int ConnectAttempts = 1;
    std::string DebugOptions;
    std::string ETRNDomain;
    bool RunningOnNT = true;
    common::TDateTime StartTime = 0;
    int TodayDayOfWeek = 0;
    bool MailTransferRunning = false;
    bool ConfigOnly = false;
    bool EndProgram = false;
    bool EngineStarted = false;
    bool EngineStopping = false;
    bool EngineDone = false;
    bool DialUpSupported = false;
    bool AVGReady = false;
    std::atomic<std::uint16_t> QueueBusy{0};
    std::int32_t QueueCountdown = -1;
    std::string ModemDeviceName;
    std::string HelpFileName;
    std::string ProxyIniFile;
    bool AdminConsoleMenuVisible = false;

    // Internet servers.
    bool SMTPServerRunning = false;
    bool POP3ServerRunning = false;
    bool SSLSMTPServerRunning = false;
    bool SSLPOP3ServerRunning = false;
    bool SocksRunning = false;
    bool NameServerRunning = false;
    bool WebServerRunning = false;
    bool RAProxyRunning = false;
    bool WebServerFirstStart = true;
    mailxfer::MailTransferStop MailTransferStop;
    // How long EngineDone waits for the mail-transfer library before it goes on without it.
    std::uint32_t MailTransferStopTimeoutMs = 30000;

    // Dial-up and the tick.
    bool Online = true;
    std::uintptr_t DialConnection = 0;
    std::uintptr_t DialConnection2 = 0;
    bool Dialing = false;
    int DialWaitSteps = 0;
    int StepCounter = 0;
    int DialFailures = 0;
    bool ConnectedByEngine = false;
    int KeepAliveSteps = 0;
    bool HangUpRequested = false;
    bool ManualControl = false;
    bool ManualConnectRequested = false;
    bool ManualConnected = false;
    int ManualRemainingSteps = -1;
    bool OnDemandRequest = false;
    common::TDateTime OnDemandRequestTime = 0;
    int ProxyIdleSteps = 0;
    bool PeriodicActive = false;
    bool PeriodicConnected = false;
    int PeriodicWaitSteps = 0;
    int PeriodicConnectedSteps = 0;
    bool MailDialWanted = false;
    bool MailDialActive = false;
    bool MailDialConnected = false;
    int MailDialSteps = 0;
    bool POP3DialWanted = false;
    bool POP3DialActive = false;
    bool POP3DialConnected = false;
    int POP3DialSteps = 0;
    bool ClientDialRequest = false;
    bool NoDialOnDemand = false;
    bool AppliedNoDialOnDemand = false;
    std::uint32_t AppliedProxyFlags = 0;
    common::TDateTime ConnectTime = 0;
    common::TDateTime HangUpTime = 0;
    std::int64_t ConnectedSecondsTotal = 0;
    std::int64_t ConnectedSeconds = 0;
    int ETRNSeconds = 0;
    std::uint16_t POP3Seconds = 0;
    bool POP3CollectionOn = true;
    bool QueueProcessingOff = false;
    bool TickBusy = false;

    // Tray icon and the clients' shared memory.
    bool TrayIconShown = false;
    bool TrayIconOffline = false;
    bool ClientsMMFExists = false;
    mailxfer::ClientsHandles ClientsHandles;
    std::uint32_t ClientsStateWord = 0;

    // Gateway: the main gateway configuration record (read at start) and what was derived from it.
    common::Bytes GateMainRecord;
    std::uint32_t ActiveGateServices = 0;
};

EngineRunState& RunState();
void ResetRunState();

// The office and program directories of the configuration variables as texts ending in a separator.
std::string OfficeDirText();
void SetOfficeDirText(std::string_view dir);
std::string ProgramDirText();
void SetProgramDirText(std::string_view dir);

// Assigns `value` cut to `maxChars` characters.
void SetBounded(std::string& target, std::string_view value, std::size_t maxChars);

}  // namespace engine
