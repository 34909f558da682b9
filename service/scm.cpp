/*
 * Stands in for the NT service control manager on Linux. StartDispatcher runs the service main
 * function on a thread of its own. On the calling thread it drains a queue of control codes,
 * filled by SendControl from the signal watcher or from tests, into the handler that
 * RegisterHandler stored. SetStatus records each report, wakes waiters and forwards a text to the
 * systemd notify socket. One mutex guards the handler, the queue, the reports and the failure
 * switches, and one condition variable wakes both the dispatcher loop and WaitForState.
 */
#include "service/scm.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/signal_watch.h"

namespace service {

std::string NotifyTextFor(const ServiceStatus& status) {
    switch (status.currentState) {
        case kServiceStartPending: return "STATUS=Starting";
        // READY=1 goes out only with the running state, so the service manager sees the start as
        // complete only when the service reports running.
        case kServiceRunning: return "READY=1\nSTATUS=Running";
        case kServiceStopPending: return "STOPPING=1\nSTATUS=Stopping";
        case kServicePaused: return "STATUS=Paused";
        case kServiceStopped:
            // Exit code 1066 means the real code is in serviceSpecificExitCode, so that code is
            // the one shown.
            if (status.win32ExitCode == kErrorServiceSpecific)
                return "STATUS=Stopped, service-specific error " + std::to_string(status.serviceSpecificExitCode);
            if (status.win32ExitCode != 0) return "STATUS=Stopped, error " + std::to_string(status.win32ExitCode);
            return "STATUS=Stopped";
        default: return "STATUS=State " + std::to_string(status.currentState);
    }
}

bool SendNotify(const std::string& socketPath, const std::string& text) {
    if (socketPath.empty()) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that fills sun_path leaves no room for the terminating zero, so it is refused.
    if (socketPath.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    // The length counts only the name's bytes, because an abstract name carries no terminating
    // zero.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size());
    // A leading @ becomes a zero byte, which selects the abstract namespace: "@notify" is sent as
    // a zero byte followed by "notify", 7 bytes.
    if (socketPath[0] == '@') addr.sun_path[0] = '\0';
    else ++len;  // the terminating zero of a path name
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a short send counts as failure.
    bool ok = sendto(fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len) ==
              static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

namespace {

// The systemd unit this process belongs to, from the last ".service" entry of its control group.
std::string UnitNameFromCgroup() {
    std::ifstream in("/proc/self/cgroup");
    std::string line, found;
    while (std::getline(in, line)) {
        // The last ".service" on a line ends the name, and the last matching line wins:
        // "0::/system.slice/mxhubldr.service" gives mxhubldr.
        auto end = line.rfind(".service");
        if (end == std::string::npos) continue;
        auto begin = line.rfind('/', end);
        begin = begin == std::string::npos ? 0 : begin + 1;
        found = line.substr(begin, end - begin);
    }
    return found;
}

}  // namespace

ServiceControlManager::ServiceControlManager(Options options) : options_(std::move(options)) {}

ServiceControlManager::Options ServiceControlManager::FromEnvironment(const std::string& fallbackName) {
    Options o;
    const char* notify = std::getenv("NOTIFY_SOCKET");
    const char* invocation = std::getenv("INVOCATION_ID");
    // Either variable, if set and not empty, counts as a service manager being present.
    o.present = (notify && *notify) || (invocation && *invocation);
    if (notify) o.notifySocket = notify;
    if (o.present) o.serviceName = UnitNameFromCgroup();
    if (o.serviceName.empty()) o.serviceName = fallbackName;
    o.watchSignals = true;
    return o;
}

bool ServiceControlManager::StartDispatcher(const ServiceMain& main, DWORD* error) {
    if (!options_.present) {
        if (error) *error = kErrorNoServiceManager;
        return false;
    }
    StopSignalWatcher watcher;
    // The watcher lives only for this call; it feeds signals into the same queue as SendControl
    // and is stopped after the service thread is joined.
    if (options_.watchSignals) watcher.Start([this](DWORD control) { SendControl(control); });

    // As on NT, the service name is argument 0, followed by the start parameters.
    std::vector<std::string> args{options_.serviceName};
    args.insert(args.end(), options_.startParams.begin(), options_.startParams.end());
    // main is taken by reference; that holds because the thread is joined before StartDispatcher
    // returns.
    std::thread serviceThread([this, &main, args] {
        main(args);
        std::lock_guard lock(mu_);
        mainDone_ = true;
        changed_.notify_all();
    });
    // Controls are delivered here, on the dispatcher's thread, as the service control manager does.
    std::unique_lock lock(mu_);
    for (;;) {
        // Queued controls are delivered before the done flag is checked, so a control queued as
        // the main function ends still reaches the handler.
        changed_.wait(lock, [this] { return mainDone_ || !controls_.empty(); });
        if (!controls_.empty()) {
            DWORD control = controls_.front();
            controls_.pop_front();
            // The lock is released around Deliver, because the handler may call SetStatus or
            // SendControl, which take the same mutex.
            lock.unlock();
            Deliver(control);
            lock.lock();
            continue;
        }
        // The loop ends only when main has finished and the queue is empty.
        if (mainDone_) break;
    }
    lock.unlock();
    serviceThread.join();
    watcher.Stop();
    if (error) *error = 0;
    return true;
}

ServiceControlManager::StatusHandle ServiceControlManager::RegisterHandler(const std::string& name, Handler handler) {
    std::lock_guard lock(mu_);
    // The name must match the service name exactly; the only handle ever given out is 1, and
    // SetStatus accepts only that.
    if (failRegistration_ || name != options_.serviceName) return 0;
    handler_ = std::move(handler);
    return 1;
}

bool ServiceControlManager::SetStatus(StatusHandle handle, const ServiceStatus& status) {
    std::string notifySocket;
    {
        std::lock_guard lock(mu_);
        if (handle != 1 || failReports_) return false;
        reports_.push_back(status);
        changed_.notify_all();
        // The socket name is copied under the lock and the datagram is sent after it is released,
        // so a slow send holds up no one.
        notifySocket = options_.notifySocket;
    }
    // A failed notify is not reported back: SetStatus still returns true once the report is
    // recorded.
    if (!notifySocket.empty()) SendNotify(notifySocket, NotifyTextFor(status));
    return true;
}

int ServiceControlManager::QueryBinaryPath(const std::string& name, std::string* path) const {
    if (!options_.present) return 1;
    if (name != options_.serviceName) return 2;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable /proc/self/exe gives 3.
    if (ec) return 3;
    if (path) *path = exe.string();
    return 0;
}

void ServiceControlManager::SendControl(DWORD control) {
    std::lock_guard lock(mu_);
    controls_.push_back(control);
    changed_.notify_all();
}

void ServiceControlManager::Deliver(DWORD control) {
    Handler handler;
    {
        std::lock_guard lock(mu_);
        // The handler is copied under the lock and called without it, so it may re-enter the
        // manager.
        handler = handler_;
    }
    // A control before the handler exists finds no one to take it, as on NT.
    if (handler) handler(control);
}

std::vector<ServiceStatus> ServiceControlManager::Reports() const {
    std::lock_guard lock(mu_);
    return reports_;
}

std::optional<ServiceStatus> ServiceControlManager::WaitForState(DWORD state, int timeoutMs) const {
    std::unique_lock lock(mu_);
    std::optional<ServiceStatus> found;
    // Reports recorded before the call count too, so a state already reached returns at once with
    // the first matching report. A timeout gives nullopt.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& r : reports_)
            if (r.currentState == state) {
                found = r;
                return true;
            }
        return false;
    });
    return found;
}

void ServiceControlManager::FailHandlerRegistration(bool fail) {
    std::lock_guard lock(mu_);
    // While this is set, RegisterHandler returns 0 for every name.
    failRegistration_ = fail;
}

void ServiceControlManager::FailStatusReports(bool fail) {
    std::lock_guard lock(mu_);
    failReports_ = fail;
}

}  // namespace service
