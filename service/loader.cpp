/*
 * Runs the engine through its entry-point table, either directly or under the service control
 * manager. WinMain copies argv into the loader's table and calls Main. Main either runs
 * RunServiceLoop on the calling thread (W9X) or hands ServiceMain to the dispatcher. ServiceMain
 * rebuilds the arguments, registers ControlHandler, reports running, runs the loop and reports
 * stopped. ControlHandler and RequestServiceStop reach the running loop from other threads only
 * through the atomic stop flag, the timer's condition variable and a posted stop message.
 */
#include "service/loader.h"

#include <syslog.h>

#include <cstdio>

#include "common/codepage.h"
#include "compat/win/eventlog.h"
#include "compat/win/registry.h"
#include "compat/win/system.h"
#include "compat/win/window.h"
#include "service/signal_watch.h"

namespace service {

int ReadServiceCommandLine(const std::string& serviceName, std::string* value) {
    win::HKEY key = 0;
    std::string path = std::string(kParametersKeyPrefix) + serviceName + "\\Parameters";
    // A missing key gives 1, so the caller can trace it apart from an unusable value (2).
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, path, &key) != win::ERROR_SUCCESS) return 1;
    win::RegValue v;
    win::LONG rc = win::RegQueryValueEx(key, "CommandLine", &v);
    win::RegCloseKey(key);
    if (rc != win::ERROR_SUCCESS || (v.type != win::REG_SZ && v.type != win::REG_EXPAND_SZ)) return 2;
    std::string text = v.AsString();
    // The value is read into room for 259 characters and its end.
    if (common::CharCount(text) > kMaxWordChars) return 2;
    if (value) *value = std::move(text);
    return 0;
}

Loader::Loader(LoaderOptions options) : options_(std::move(options)) {}

Loader::~Loader() { StopTimer(); }

std::string Loader::ServiceName() const {
    std::lock_guard lock(nameMu_);
    return serviceName_;
}

ServiceStatus Loader::Status() const {
    std::lock_guard lock(statusMu_);
    return status_;
}

int Loader::WinMain(int argc, char** argv) {
    table_.Clear();
    // Copying stops at the first null argv entry even when argc is larger; argv[0] becomes the
    // program path for the trace and for ServiceMain.
    for (int i = 0; i < argc && argv[i]; ++i) table_.Set(static_cast<std::size_t>(i), argv[i]);
    programPath_ = table_.Count() > 0 ? table_[0] : std::string();
    trace_.SetProgramPath(programPath_);
    int result = Main(table_);
    table_.Clear();
    return result;
}

int Loader::ParseSwitches(const ArgTable& table) {
    // The debug setting is taken from the switches parsed so far before each line goes to the
    // trace.
    return ParseLoaderSwitches(table, switches_, [this](const std::string& line) {
        trace_.SetDebug(switches_.debug);
        trace_.Line(line);
    });
}

int Loader::Main(ArgTable& table) {
    activeTable_ = &table;
    trace_("%s\n", kBanner);
    // A direct run returns the parse result as its exit code; the dispatcher path returns only 0
    // or 1.
    int parsed = ParseSwitches(table);
    if (switches_.w9x) {
        // The direct run: this thread is the service thread, and the stop signals stand for the
        // service manager's stop and shutdown.
        StopSignalWatcher watcher;
        if (options_.watchSignals) watcher.Start([this](win::DWORD control) { ControlHandler(control); });
        RunServiceLoop(table);
        watcher.Stop();
        return parsed;
    }
    trace_("Starting ServiceCtrlDispatcher...\n");
    win::DWORD error = kErrorNoServiceManager;
    // Without a service manager the dispatcher is not started and error keeps
    // kErrorNoServiceManager.
    bool started = options_.scm && options_.scm->StartDispatcher(
                                       [this](std::vector<std::string> args) { ServiceMain(std::move(args)); }, &error);
    if (!started) {
        trace_("StartServiceCtrlDispatcher error %d\n", static_cast<int>(error));
        return 1;
    }
    trace_("StartServiceCtrlDispatcher end o.k.\n");
    ReportServiceEvent(kEventInsertion, EventType::Information,
                       FormatBounded(kMaxEventChars, "Service %s stopped.", ServiceName().c_str()));
    return 0;
}

void Loader::ServiceMain(std::vector<std::string> args) {
    trace_("gvyxws32_start in\n");
    serviceMode_ = true;
    {
        std::lock_guard lock(nameMu_);
        // Argument 0, cut to 255 characters, later serves as the event source and names the
        // registry key of the CommandLine value.
        serviceName_ = args.empty() ? std::string() : common::CutChars(args[0], kMaxServiceNameChars);
    }
    const std::string name = ServiceName();
    for (std::size_t i = 0; i < args.size(); ++i) trace_("gvyxws32_start argv[%d]=%s\n", static_cast<int>(i), args[i].c_str());

    // The table Main was given is refilled, so its owner sees the arguments the service runs with;
    // without Main the loader's own table is used.
    ArgTable& table = activeTable_ ? *activeTable_ : table_;
    std::string program = table.Count() > 0 ? table[0] : programPath_;
    table.Clear();
    table.Set(0, program);
    // Start arguments beyond the name take precedence over the registry value: args {"Svc", "a",
    // "b"} give the table {program, "a", "b"}.
    if (args.size() >= 2) {
        for (std::size_t i = 1; i < args.size(); ++i) table.Set(i, args[i]);
    } else {
        std::string value;
        switch (ReadServiceCommandLine(name, &value)) {
            case 0:
                SplitCommandLine(value, table, 1);
                trace_("CommandLine value : %s.\n", value.c_str());
                break;
            case 1: trace_("CommandLine registry value not found.\n"); break;
            default: trace_("Unable to read CommandLine value.\n"); break;
        }
    }
    // With no path from argv, it is asked of the manager by service name; without a manager res is
    // 1 and the path stays empty.
    if (programPath_.empty()) {
        int res = options_.scm ? options_.scm->QueryBinaryPath(name, &programPath_) : 1;
        trace_("GetServiceBinaryPath res=%d, exename=%s\n", res, programPath_.c_str());
        trace_.SetProgramPath(programPath_);
    }
    // Slot 0 is set again because the table was refilled from the earlier program value, which may
    // differ from the path just queried.
    table.Set(0, programPath_);
    ParseSwitches(table);

    ServiceControlManager::StatusHandle handle =
        options_.scm ? options_.scm->RegisterHandler(name, [this](win::DWORD c) { ControlHandler(c); }) : 0;
    {
        std::lock_guard lock(statusMu_);
        // Start-pending is set before the handle check, so Status() shows it even when
        // registration failed.
        status_ = ServiceStatus{};
        status_.currentState = kServiceStartPending;
        statusHandle_ = handle;
    }
    // Without a handle the engine is never started and no status can be reported.
    if (handle == 0) {
        const int err = 1060;  // ERROR_SERVICE_DOES_NOT_EXIST
        trace_("RegisterserviceCtrlHandler error %d\n", err);
        ReportServiceEvent(kEventErrorInsertion, EventType::Error,
                           FormatBounded(kMaxEventChars, "Service %s not started - RegisterServiceCtrlHandler error %d",
                                         name.c_str(), err));
        return;
    }
    trace_("RegisterserviceCtrlHandler O.K.\n");
    trace_("service_init O.K.\n");
    {
        std::lock_guard lock(statusMu_);
        status_.currentState = kServiceRunning;
        status_.checkPoint = 0;
        status_.waitHint = 0;
    }
    if (ReportStatus()) trace_("SetServiceStatus O.K.\n");
    trace_("Running main thread\n");
    ReportServiceEvent(kEventInsertion, EventType::Information,
                       FormatBounded(kMaxEventChars, "Service %s started", name.c_str()));

    std::int32_t code = RunServiceLoop(table);
    // A non-zero start code becomes the event identifier with no insertion: codes 1 to 3 render
    // their table texts, others render empty.
    if (code != 0) ReportServiceEvent(static_cast<std::uint32_t>(code), EventType::Error, std::nullopt);

    table.Clear();
    trace_("Main thread stopped\n");
    {
        std::lock_guard lock(statusMu_);
        status_.currentState = kServiceStopped;
        // A start code of 2, for example, gives win32ExitCode kErrorServiceSpecific and
        // serviceSpecificExitCode 2.
        status_.win32ExitCode = code != 0 ? kErrorServiceSpecific : 0;
        status_.serviceSpecificExitCode = code != 0 ? static_cast<win::DWORD>(code) : 0;
        status_.checkPoint = 0;
        status_.waitHint = 0;
    }
    ReportStatus();
    trace_("Service status set to SERVICE_STOPPED\n");
}

bool Loader::ReportStatus() {
    ServiceStatus s;
    ServiceControlManager::StatusHandle handle;
    {
        std::lock_guard lock(statusMu_);
        // Status and handle are copied under the lock, so the manager call runs without holding
        // statusMu_.
        s = status_;
        handle = statusHandle_;
    }
    // The direct run has no one to report to.
    if (!handle || !options_.scm) return false;
    if (options_.scm->SetStatus(handle, s)) return true;
    trace_("SetServiceStatus error %ld\n", 6L);  // ERROR_INVALID_HANDLE
    return false;
}

int Loader::InitServiceCommunicationWindow() {
    // Clearing the last error first tells -1 (creation failed with a system error) from -2 (failed
    // without one).
    win::SetLastError(0);
    win::HWND hwnd = win::CreateWindow(kCommWindowClass, "", [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
        return CommWindowProc(h, m, w, l);
    });
    if (hwnd) {
        window_ = hwnd;
        return 0;
    }
    return win::GetLastError() != 0 ? -1 : -2;
}

win::LRESULT Loader::CommWindowProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    win::BOOL handled = win::FALSE;
    // The mutex is recursive, so a message dispatched on the thread that holds it for the engine's
    // start does not deadlock; after serviceDone, messages go to the default procedure.
    if (options_.entries.processMessages && !engineDone_) {
        std::lock_guard lock(engineMu_);
        handled = options_.entries.processMessages(msg, wParam, lParam);
    }
    if (handled) return 0;
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

std::int32_t Loader::RunServiceLoop(ArgTable& table) {
    trace_("gvyxmain in\n");
    engineDone_ = false;
    // Lets RequestServiceStop post to this thread when no window exists.
    loopThread_ = win::GetCurrentThreadId();
    int res = InitServiceCommunicationWindow();
    trace_("InitServiceCommunicationWindow res=%d\n", res);

    // Without an engine start routine, the run ends with "not installed" and the loop is skipped.
    std::int32_t code = kStartNotInstalled;
    if (options_.entries.serviceInit) {
        std::lock_guard lock(engineMu_);
        code = options_.entries.serviceInit(window_.load(), options_.instance, static_cast<std::int32_t>(table.Count()),
                                            table.Argv());
    }
    trace_("_ServiceInit = %d\n", code);

    // A stop that came while the engine was starting (even before the window existed) ends the run
    // here instead of waiting for a message that may never come.
    if (code == 0 && !StopFlag()) {
        {
            std::lock_guard lock(timerMu_);
            // Cleared so a timer stopped by an earlier run can start again.
            timerStop_ = false;
        }
        timer_ = std::thread([this] { TimerThreadProc(); });
        win::MSG msg;
        // The stop message breaks out before dispatch, so it never reaches the engine.
        while (win::GetMessage(&msg) > 0) {
            trace_("Incoming wMessage %d\n", static_cast<int>(msg.wParam));
            if (msg.message == kStopMessage) break;
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
            // The flag-only control ends the pump only after the next message of any kind arrives.
            if (StopFlag()) break;
        }
    }
    // Called even when the loop never ran; an unstarted thread is not joined.
    StopTimer();
    if (options_.entries.serviceDone) {
        std::lock_guard lock(engineMu_);
        options_.entries.serviceDone();
    }
    // Set only after serviceDone returns, so messages during window destruction go to the default
    // procedure.
    engineDone_ = true;
    // exchange leaves no window behind, so a later stop request falls back to the thread post, and
    // after loopThread_ is reset it posts nothing.
    if (win::HWND hwnd = window_.exchange(0)) win::DestroyWindow(hwnd);
    loopThread_ = 0;
    trace_("gvyxmain out\n");
    return code;
}

void Loader::TimerThreadProc() {
    trace_("Timer started\n");
    std::unique_lock lock(timerMu_);
    for (;;) {
        // True only when timerStop_ or stopRequested_ is set; a plain timeout of tickInterval
        // (1000 ms by default) leads to one tick.
        if (timerWake_.wait_for(lock, options_.tickInterval, [this] { return timerStop_ || stopRequested_; })) break;
        // timerMu_ is released during the tick, so StopTimer and WakeTimer never wait for the
        // engine.
        lock.unlock();
        if (options_.entries.serviceOnTimer) {
            std::lock_guard engine(engineMu_);
            options_.entries.serviceOnTimer();
        }
        lock.lock();
        // stopFlag_ alone does not end the wait, so it is tested here, after the tick.
        if (timerStop_ || StopFlag()) break;
    }
    lock.unlock();
    trace_("Timer ended\n");
}

void Loader::WakeTimer() {
    // Set under the lock, so the wake cannot slip in between the timer's test and its wait.
    {
        std::lock_guard lock(timerMu_);
        stopRequested_ = true;
    }
    timerWake_.notify_all();
}

void Loader::StopTimer() {
    {
        std::lock_guard lock(timerMu_);
        timerStop_ = true;
    }
    timerWake_.notify_all();
    if (timer_.joinable()) timer_.join();
}

void Loader::ControlHandler(win::DWORD control) {
    trace_("Handler in, Opcode=%d\n", static_cast<int>(control));
    switch (control) {
        case kControlStop:
        // Stop and shutdown report stop-pending, then wake the timer and the loop; ServiceMain
        // reports stopped once the loop has ended.
        case kControlShutdown:
            {
                std::lock_guard lock(statusMu_);
                status_.currentState = kServiceStopPending;
                status_.win32ExitCode = 0;
                status_.checkPoint = 0;
                status_.waitHint = 0;
            }
            ReportStatus();
            RequestServiceStop();
            trace_("Handler out\n");
            return;
        case kControlPause: {
            std::lock_guard lock(statusMu_);
            status_.currentState = kServicePaused;
            break;
        }
        case kControlContinue:
        case kControlInterrogate: {
            std::lock_guard lock(statusMu_);
            status_.currentState = kServiceRunning;
            break;
        }
        case kControlStopFlagOnly:
            // The flag alone: the timer still gives its next tick before it ends.
            stopFlag_ = 1;
            break;
        // Controls 129 and 130 change no state but still get the status report below.
        case 129:
        case 130: break;
        default: trace_("Unknown opcode %ld\n", static_cast<long>(control)); break;
    }
    ReportStatus();
    trace_("Handler out\n");
}

void Loader::RequestServiceStop() {
    trace_("ExitGate in\n");
    // The flag is set before posting, so a loop that has not yet reached its pump skips it.
    stopFlag_ = 1;
    WakeTimer();
    trace_("ExitGate out\n");
    // With neither window nor loop thread, only the flag and the timer wake take effect.
    if (win::HWND hwnd = window_.load()) {
        win::PostMessage(hwnd, kStopMessage, 0, 0);
    } else if (win::DWORD thread = loopThread_.load()) {
        // No window to post to: wake the loop's thread itself.
        win::PostThreadMessage(thread, kStopMessage, 0, 0);
    }
}

void Loader::ReportServiceEvent(std::uint32_t id, EventType type, std::optional<std::string> text) {
    // The 255-character cut applies to the event log, syslog and the console alike.
    if (text) *text = common::CutChars(*text, kMaxEventChars);
    // In service mode an event without text is still written, with no insertion strings; outside
    // service mode only texts are printed.
    if (serviceMode_) {
        std::vector<std::string> strings;
        if (text) strings.push_back(*text);
        const std::string source = ServiceName();
        win::ReportEvent(source, static_cast<win::EventType>(type), 0, id, strings);
        if (options_.useSyslog) {
            // Information, the remaining type, maps to LOG_INFO; the log is opened and closed for
            // each event under the service name.
            int priority = type == EventType::Error ? LOG_ERR : type == EventType::Warning ? LOG_WARNING : LOG_INFO;
            std::string rendered = RenderEvent(id, text);
            openlog(source.c_str(), LOG_PID, LOG_DAEMON);
            syslog(priority, "[%u] %s", id, rendered.c_str());
            closelog();
        }
        return;
    }
    if (!text) return;
    // A console callback replaces stdout; stdout is flushed per event so texts appear at once.
    if (options_.console) options_.console(*text);
    else {
        std::fputs(text->c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

}  // namespace service
