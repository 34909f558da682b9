#pragma once
// The service control manager as the loader meets it on Linux. A process started by systemd (it finds
// NOTIFY_SOCKET or INVOCATION_ID in its environment) runs as a service: the dispatcher starts the
// service main function on a thread of its own, turns SIGTERM into the stop control and SIGINT into the
// shutdown control, and hands every status report to the notify socket (READY=1, STOPPING=1,
// STATUS=...). Without a service manager the dispatcher cannot be started, as on NT from a command
// prompt. Tests build a manager of their own, send control codes through it and read the reports.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "compat/win/types.h"

namespace service {

using win::DWORD;

inline constexpr DWORD kServiceWin32 = 0x30;  // own process, may share one
inline constexpr DWORD kServiceStopped = 1;
inline constexpr DWORD kServiceStartPending = 2;
inline constexpr DWORD kServiceStopPending = 3;
inline constexpr DWORD kServiceRunning = 4;
inline constexpr DWORD kServicePaused = 7;

inline constexpr DWORD kControlStop = 1;
inline constexpr DWORD kControlPause = 2;
inline constexpr DWORD kControlContinue = 3;
inline constexpr DWORD kControlInterrogate = 4;
inline constexpr DWORD kControlShutdown = 5;
inline constexpr DWORD kAcceptStopAndShutdown = 5;

inline constexpr DWORD kErrorServiceSpecific = 1066;
inline constexpr DWORD kErrorNoServiceManager = 1063;  // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT

struct ServiceStatus {
    DWORD serviceType = kServiceWin32;
    DWORD currentState = kServiceStopped;
    DWORD controlsAccepted = kAcceptStopAndShutdown;
    DWORD win32ExitCode = 0;
    DWORD serviceSpecificExitCode = 0;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
};

// The text sent to the notify socket for a status report.
std::string NotifyTextFor(const ServiceStatus& status);
// Sends one datagram to a notify socket ("@name" is an abstract socket); false when it cannot.
bool SendNotify(const std::string& socketPath, const std::string& text);

class ServiceControlManager {
public:
    using ServiceMain = std::function<void(std::vector<std::string> args)>;
    using Handler = std::function<void(DWORD control)>;
    using StatusHandle = std::uint64_t;

    struct Options {
        bool present = false;          // a service manager started this process
        std::string serviceName;       // the service's argument 0
        std::vector<std::string> startParams;
        std::string notifySocket;      // empty: reports are only kept
        bool watchSignals = false;     // SIGTERM / SIGINT as stop / shutdown (must be blocked already)
    };

    explicit ServiceControlManager(Options options);
    // What this process finds in its environment: systemd, its notify socket, the unit's name (from
    // the process's control group, else fallbackName), no start parameters, signals watched.
    static Options FromEnvironment(const std::string& fallbackName);

    // StartServiceCtrlDispatcher: runs the service main function and delivers controls until it
    // returns. Without a service manager returns false at once with kErrorNoServiceManager.
    bool StartDispatcher(const ServiceMain& main, DWORD* error);
    // RegisterServiceCtrlHandler: 0 when the name is not this process's service.
    StatusHandle RegisterHandler(const std::string& name, Handler handler);
    bool SetStatus(StatusHandle handle, const ServiceStatus& status);
    // The service's program file: 0 read, 1 no service manager, 2 no such service.
    int QueryBinaryPath(const std::string& name, std::string* path) const;

    // Control surface: queue a control code for the dispatcher thread, read the reports, make the
    // handler registration or status reports fail.
    void SendControl(DWORD control);
    std::vector<ServiceStatus> Reports() const;
    std::optional<ServiceStatus> WaitForState(DWORD state, int timeoutMs) const;
    void FailHandlerRegistration(bool fail);
    void FailStatusReports(bool fail);

private:
    void Deliver(DWORD control);

    Options options_;
    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    Handler handler_;
    std::deque<DWORD> controls_;
    std::vector<ServiceStatus> reports_;
    bool mainDone_ = false;
    bool failRegistration_ = false;
    bool failReports_ = false;
};

}  // namespace service
