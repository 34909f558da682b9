#pragma once
// The service loader: hosts the messaging-server engine through its four entry points, as a service
// of the service control manager or, with the W9X switch, directly in the foreground. It creates the
// hidden communication window whose procedure hands every message to the engine, starts the engine,
// ticks it every second from a timer thread while the window thread pumps messages, and stops it when
// a stop or shutdown control arrives.
//
// Every call into the engine passes one lock, so the tick and the message handling never run at once;
// the engine must therefore post (not send) messages to the communication window from its tick. A stop
// that arrives before the message loop starts is not lost: the loop is skipped. The timer thread is woken
// by the stop and joined before the engine's stop runs, so no tick follows it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compat/win/types.h"
#include "service/entry_points.h"
#include "service/event_texts.h"
#include "service/loader_args.h"
#include "service/loader_trace.h"
#include "service/scm.h"

namespace service {

inline constexpr win::UINT kStopMessage = 0x921;  // 2337
inline constexpr char kCommWindowClass[] = "VezuDadIerviceCommWClass";
inline constexpr std::size_t kMaxServiceNameChars = 255;
inline constexpr std::size_t kMaxEventChars = 255;
inline constexpr char kBanner[] = "MXHUBLDR - VyxPro MESSAGING SERVER NT/W9X Service Program";
inline constexpr char kParametersKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Services\\";

inline constexpr win::DWORD kControlStopFlagOnly = 128;

// Reads the CommandLine value of the service's Parameters key: 0 read, 1 key missing, 2 value missing,
// not a string or longer than 259 characters.
int ReadServiceCommandLine(const std::string& serviceName, std::string* value);

struct LoaderOptions {
    EntryPoints entries;
    ServiceControlManager* scm = nullptr;  // null: no service manager, the dispatcher cannot start
    HINSTANCE instance = nullptr;
    bool watchSignals = false;             // direct run: SIGTERM stops, SIGINT shuts down
    bool useSyslog = false;                // events also to syslog
    std::chrono::milliseconds tickInterval{1000};
    std::function<void(const std::string&)> console;  // event texts outside service mode; default stdout
};

class Loader {
public:
    explicit Loader(LoaderOptions options);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The program: argv[0] is the program path. Returns the process exit code.
    int WinMain(int argc, char** argv);
    // Runs with a filled argument table: direct run with W9X, else the service control dispatcher.
    int Main(ArgTable& table);
    // The service main function that the dispatcher calls (argument 0 is the service name).
    void ServiceMain(std::vector<std::string> args);
    // Window, engine start, timer thread and message loop, engine stop. Returns the start code.
    std::int32_t RunServiceLoop(ArgTable& table);
    // The control handler.
    void ControlHandler(win::DWORD control);
    void RequestServiceStop();
    // Writes an event: in service mode to the event log under the service's name, else to the console.
    void ReportServiceEvent(std::uint32_t id, EventType type, std::optional<std::string> text);

    // What tests look at.
    bool StopFlag() const { return stopFlag_.load() != 0; }
    win::HWND Window() const { return window_.load(); }
    bool ServiceMode() const { return serviceMode_; }
    std::string ServiceName() const;
    const std::string& ProgramPath() const { return programPath_; }
    const LoaderSwitches& Switches() const { return switches_; }
    ServiceStatus Status() const;
    LoaderTrace& Trace() { return trace_; }
    ArgTable& Table() { return table_; }

private:
    int ParseSwitches(const ArgTable& table);
    bool ReportStatus();
    void WakeTimer();
    void TimerThreadProc();
    void StopTimer();
    int InitServiceCommunicationWindow();
    win::LRESULT CommWindowProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    LoaderOptions options_;
    LoaderTrace trace_;
    ArgTable table_;
    ArgTable* activeTable_ = nullptr;  // the table Main runs with; the service main refills it
    LoaderSwitches switches_;
    std::string programPath_;
    mutable std::mutex nameMu_;
    std::string serviceName_;
    std::atomic<bool> serviceMode_ = false;

    mutable std::mutex statusMu_;
    ServiceStatus status_;
    ServiceControlManager::StatusHandle statusHandle_ = 0;

    std::atomic<int> stopFlag_ = 0;
    std::atomic<win::HWND> window_ = 0;
    std::atomic<win::DWORD> loopThread_ = 0;

    std::recursive_mutex engineMu_;
    std::atomic<bool> engineDone_ = false;
    std::mutex timerMu_;
    std::condition_variable timerWake_;
    bool timerStop_ = false;
    bool stopRequested_ = false;  // a stop or shutdown: the timer ends without a further tick
    std::thread timer_;
};

}  // namespace service
