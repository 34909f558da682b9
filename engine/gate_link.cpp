/*
 * Keeps one process-wide link to the gateway core. The main configuration record lives in
 * RunState().GateMainRecord and is read and written through gwcore accessors. The core's gvyxmain
 * runs on a std::thread whose end state sits in a GateThread shared by that thread and the engine.
 * StartGate builds the arguments from the program's command line, starts the thread, and then
 * registers the text callbacks and the dial-up and modem queries. StopGate asks the core to exit,
 * pumps window messages while it waits, and unregisters the callbacks. Core texts reach the main
 * window with a send timeout, or the log when there is no window.
 */
#include "engine/gate_link.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/datetime.h"
#include "compat/win/fold.h"
#include "compat/win/paths.h"
#include "compat/win/window.h"
#include "engine/build_variant.h"
#include "engine/dialup_control.h"
#include "engine/engine_log.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/internet_servers.h"
#include "engine/run_state.h"
#include "outside/gwcore/gwcore.h"
#include "outside/mailxfer/queues.h"

namespace engine {

namespace {

constexpr std::size_t kStoredTimeOffset = 2394;
constexpr std::uint16_t kModeReadOnceBit = 0x40;
constexpr std::size_t kConfigNameRoom = 260;
constexpr std::size_t kMaxGateArguments = 32;
constexpr int kStopRounds = 100;
constexpr std::uint32_t kStopRoundMs = 100;
constexpr int kStepsPerRound = 10;
constexpr int kHungExitCode = 300;
constexpr unsigned kGateSendTimeoutMs = 2000;

// running is set true before the thread starts and set false only in Finish under the mutex.
// WaitEnd's predicate therefore cannot miss the end. exitCode holds the core's result masked to
// its low byte.
struct GateThread {
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<int> exitCode{0};
    std::mutex mu;
    std::condition_variable ended;

    void Finish(int code) {
        std::lock_guard lock(mu);
        exitCode = code;
        running = false;
        ended.notify_all();
    }
    // Waits (in real time: the end comes from another thread) at most `ms` for the thread to end.
    bool WaitEnd(std::chrono::milliseconds ms) {
        std::unique_lock lock(mu);
        return ended.wait_for(lock, ms, [this] { return !running; });
    }
};

// started is set by StartGate or SetGateStarted and cleared by StopGate. arguments are what the
// last start handed to the core. commandLine is the program's own argument list given through
// SetGateCommandLine.
struct GateLink {
    bool started = false;
    std::shared_ptr<GateThread> thread;  // shared with the thread body, which outlives a hung stop
    std::vector<std::string> arguments;
    std::vector<std::string> commandLine;
};

GateLink& Link() {
    static GateLink link;
    return link;
}

// Whenever its size differs from kFaxGlobSize, the record is replaced by that many zero bytes.
// Every accessor thus works on a full-size buffer, and a record never read yet reads as zeroes.
common::Bytes& MainRecord() {
    common::Bytes& record = RunState().GateMainRecord;
    if (record.size() != gwcore::kFaxGlobSize) record.assign(gwcore::kFaxGlobSize, 0);
    return record;
}

gwcore::FaxGlob Record() { return gwcore::FaxGlob(MainRecord().data(), gwcore::kFaxGlobSize); }

// SMTO_ABORTIFHUNG and the 2000 ms limit bound how long a core thread sending text can be held up
// by a busy main window. Without a live window, the same message number goes to LogGateText.
void SendGateText(std::uint32_t message, const char* text) {
    if (!text) return;
    const win::HWND window = RunState().MainWindow;
    if (window != 0 && win::IsWindow(window)) {
        win::LRESULT result = 0;
        win::SendMessageTimeout(window, message, 0, reinterpret_cast<win::LPARAM>(text), win::SMTO_ABORTIFHUNG,
                                kGateSendTimeoutMs, &result);
        return;
    }
    LogGateText(message, text);
}

void GateNoCallback(const char*) {}

// Reports true at once when already online and false while the engine stops. It also reports false
// when dialing for mail is off or outside its allowed times, and when no fax waits. Otherwise
// faxes plus waiting outgoing mail are counted against MailDialMinimumMessages, and the oldest
// fax's age against MailDialMaxAgeMinutes.
bool GateDialUpQuery() {
    const EngineRunState& r = RunState();
    const TServerSettings& s = Engine().Settings;
    if (r.EngineStopping) return false;
    if (r.Online) return true;
    if (!IsOn(s.DialForMail) || !IsTimeAllowed(s.MailDialTimes, Engine().TickTime)) return false;
    common::TDateTime oldest = 0;
    int faxes = gwcore::GetNumberOfInternetFaxesWaitingInQueue(oldest);
    if (faxes <= 0) return false;
    std::int32_t ignored = 0, waiting = 0, age = 0;
    mailxfer::GetOutQueueInfo(ignored, waiting, age);
    const int total = faxes + waiting;
    // TickTime and oldest are TDateTime day counts, so the day difference times 1440 gives
    // minutes: 0.5 days apart gives 720 minutes.
    const double minutesWaiting = (Engine().TickTime - oldest) * 24 * 60;
    return total >= s.MailDialMinimumMessages || minutesWaiting >= s.MailDialMaxAgeMinutes;
}

bool GateTAPIBusyQuery() {
    const EngineRunState& r = RunState();
    // The modem is reported busy for the whole time the engine stops.
    if (r.EngineStopping) return true;
    // The gateway names no device of its own, so only an unnamed modem counts as shared.
    return win::EqualsNoCase("", r.ModemDeviceName) && r.DialConnection != 0;
}

// Replaces all three text callbacks with a function that ignores its text and clears both queries.
void RegisterNoCallbacks() {
    gwcore::SetZobrazFunction(GateNoCallback);
    gwcore::SetErrorFunction(GateNoCallback);
    gwcore::SetZapisFunction(GateNoCallback);
    gwcore::SetDialUpQuery(nullptr);
    gwcore::SetTAPIBusyQuery(nullptr);
}

// Argument 0 is the program file, then "/emi:" with the office directory. "/cg:" follows only for
// a group other than 1. Then come the program's own switches starting with '-' or '/', except its
// "/CG:", "/CN:" and "/EMI:" in any letter case, up to 32 in all. Example: {prog, "/cg:2",
// "-debug", "data"} with group 2 gives {program, "/emi:<dir>", "/cg:2", "-debug"}.
std::vector<std::string> BuildGateArguments() {
    const EngineRunState& r = RunState();
    std::vector<std::string> args;
    args.push_back(r.ProgramFileName);
    args.push_back("/emi:" + OfficeDirText());
    if (Engine().ConfigGroup != 1) args.push_back("/cg:" + std::to_string(Engine().ConfigGroup));
    const auto& line = Link().commandLine;
    for (std::size_t i = 1; i < line.size() && args.size() < kMaxGateArguments; ++i) {
        const std::string& arg = line[i];
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;
        const std::string head4 = win::UpperCase(arg.substr(0, 4));
        const std::string head5 = win::UpperCase(arg.substr(0, 5));
        if (head4 == "/CG:" || head4 == "/CN:" || head5 == "/EMI:") continue;
        args.push_back(arg);
    }
    if (args.size() > kMaxGateArguments) args.resize(kMaxGateArguments);
    return args;
}

}  // namespace

// The ini file's modification time is turned into a DOS date-time and compared with the time
// stored in the record. The core rereads only when the file is missing, the times differ, or the
// time is 0. After any read, the read-once mode bit is cleared. The time is stored only on a
// result of 1, so a failed read is tried again on the next call. A missing ini still makes the
// core read, but 1 is returned.
int RefreshGateConfig() {
    const std::string dir = OfficeDirText();
    const std::string ini = dir + "msvyx.ini";
    const bool found = win::FileExists(ini);
    std::uint32_t fileTime = 0;
    if (found) {
        auto native = win::ToNativePath(ini);
        struct stat info {};
        if (native && ::stat(native->c_str(), &info) == 0) {
            fileTime = common::DateTimeToDos(common::FromUnixSeconds(static_cast<double>(info.st_mtime)));
        }
    }
    gwcore::FaxGlob record = Record();
    const bool changed = !found || gwcore::Get32(record, kStoredTimeOffset) != fileTime || fileTime == 0;
    if (!changed) return 1;
    // The debug level found in the office directory is set before the core reads the
    // configuration.
    gwcore::SetDebugLevel(gwcore::GetDebugLevel(dir));
    int result = gwcore::GateReadConfiguration(record, dir, static_cast<std::uint8_t>(Engine().ConfigGroup));
    gwcore::Put16(record, gwcore::kModeOffset,
                  static_cast<std::uint16_t>(gwcore::Get16(record, gwcore::kModeOffset) & ~kModeReadOnceBit));
    if (result == 1) gwcore::Put32(record, kStoredTimeOffset, fileTime);
    return found ? result : 1;
}

void UpdateActiveGateServices() { RunState().ActiveGateServices = GateServiceFlags(); }

std::uint32_t GateServiceFlags() { return gwcore::Get32(Record(), gwcore::kServiceFlagsOffset); }

int GateQueueIntervalMinutes() {
    // A stored interval of 0 reads as 1 minute.
    return std::max<int>(1, gwcore::Get16(Record(), gwcore::kQueueIntervalOffset));
}

void SetGateConfigName(std::string_view name) {
    gwcore::PutText(Record(), gwcore::kConfigNameOffset, kConfigNameRoom, name);
}

std::string GateConfigName() { return gwcore::GetText(Record(), gwcore::kConfigNameOffset, kConfigNameRoom); }

int GetGateThreadState() {
    const auto& thread = Link().thread;
    if (!thread) return -2;
    return thread->running ? -1 : thread->exitCode.load();
}

// An earlier thread that is still joinable is joined first, so this call waits for it to end. The
// lambda holds its own copy of the arguments, so the argv pointers stay valid for the thread's
// whole life. It also holds the shared GateThread, which outlives the link's handle. The result is
// usually -1, or the exit code if the core returned already.
int StartGateThread(std::vector<std::string> args) {
    GateLink& link = Link();
    link.arguments = std::move(args);
    if (link.thread && link.thread->thread.joinable()) link.thread->thread.join();
    auto thread = std::make_shared<GateThread>();
    thread->running = true;
    thread->thread = std::thread([thread, args = link.arguments] {
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        int result = gwcore::gvyxmain(static_cast<int>(argv.size()), argv.data());
        // Only the low byte is kept: a core result of 256 reports as 0, and 300 as 44.
        thread->Finish(result & 0xFF);
    });
    link.thread = thread;
    return GetGateThreadState();
}

void RegisterGateCallbacks(GateTextFunction show, GateTextFunction write, GateTextFunction error) {
    gwcore::SetZobrazFunction(std::move(show));
    gwcore::SetZapisFunction(std::move(write));
    gwcore::SetErrorFunction(std::move(error));
    gwcore::SetDialUpQuery(GateDialUpQuery);
    gwcore::SetTAPIBusyQuery(GateTAPIBusyQuery);
}

void SetGateStarted() { Link().started = true; }

// A build variant's startGate replaces the whole start. Otherwise the thread is started before the
// callbacks and the main window are handed to the core.
int StartGate() {
    if (auto variant = Variant().startGate) return variant();
    GateLink& link = Link();
    // A second call while started returns 0 without starting another thread.
    if (link.started) return 0;
    GateShowText("INTR: Startuji INTRANET službu...");
    int state = StartGateThread(BuildGateArguments());
    RegisterGateCallbacks(GateShowText, GateWriteText, GateErrorText);
    gwcore::SetMainHwnd(RunState().MainWindow);
    GateShowText("INTR: INTRANET služba spuštěna.");
    link.started = true;
    return state;
}

void StopGate() {
    GateLink& link = Link();
    GateShowText("INTR: Ukončuji INTRANET služby...");
    if (link.started && link.thread) {
        gwcore::ExitGate();
        // The gateway thread may send its last texts to the main window while it ends, so the messages
        // of this thread are answered while it waits.
        bool ended = false;
        // Up to 1000 waits of 10 ms each, with pending messages processed before each wait.
        for (int step = 0; step < kStopRounds * kStepsPerRound && !ended; ++step) {
            win::ProcessPendingMessages();
            ended = link.thread->WaitEnd(std::chrono::milliseconds(kStopRoundMs / kStepsPerRound));
        }
        if (ended) {
            if (link.thread->thread.joinable()) link.thread->thread.join();
        } else {
            // A core that ignores the request keeps its thread; it is left behind with the exit code a
            // terminated thread would report, and it no longer reaches the engine.
            link.thread->exitCode = kHungExitCode;
            link.thread->thread.detach();
            // The left thread keeps its own GateThread through its shared_ptr. The link gets a
            // fresh one that is not running and reports 300. The next StartGateThread then has
            // nothing to join.
            link.thread = std::make_shared<GateThread>();
            link.thread->exitCode = kHungExitCode;
        }
        RegisterNoCallbacks();
    }
    GateShowText("INTR: INTRANET služba ukončena.");
    // started is cleared even when there was no thread to stop.
    link.started = false;
}

bool RestartGate() {
    GateShowText("INTR: Restartuji INTRANET službu...");
    StopGate();
    StartGate();
    GateShowText("INTR: INTRANET služba restartována.");
    // True only when the new thread is running right after the start.
    return GetGateThreadState() == -1;
}

bool IsGateStarted() { return Link().started; }

std::vector<std::string> GateArguments() { return Link().arguments; }

void SetGateCommandLine(std::vector<std::string> args) { Link().commandLine = std::move(args); }

void GateShowText(const char* text) {
    if (auto variant = Variant().gateShowText) {
        // On the variant path a null text is dropped; SendGateText drops it on the other path.
        if (text) variant(text);
        return;
    }
    SendGateText(kMsgGateShow, text);
}
void GateWriteText(const char* text) { SendGateText(kMsgGateWrite, text); }
void GateErrorText(const char* text) { SendGateText(kMsgGateError, text); }

void ResetGateLink() {
    GateLink& link = Link();
    // Blocks until a joinable thread ends, then resets every field.
    if (link.thread && link.thread->thread.joinable()) link.thread->thread.join();
    link = GateLink{};
}

}  // namespace engine
