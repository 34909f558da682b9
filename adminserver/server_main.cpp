/*
 * Starts the administration server from its arguments: RunServer picks service mode when the AppID
 * is registered as a service or INSTALL or UNINSTALL is given, else local-server mode, then
 * registers or unregisters entries, installs or removes the service, or serves. Serve listens on a
 * Unix socket and optionally on TCP, then blocks on the shared EndState. The signal thread of
 * InstallStopSignals sets a stop request, and a hook set only in automation mode marks the last
 * release; both notify the same condition variable, and Serve ends on a last release or on a stop
 * request the termination check accepts.
 */
#include "adminserver/server_main.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "adminserver/class_objects.h"
#include "adminserver/registration.h"
#include "adminserver/root_object.h"
#include "adminserver/start_mode.h"
#include "common/atomic_file.h"
#include "common/data_root.h"
#include "compat/com/activation.h"
#include "compat/com/class_factory.h"
#include "compat/com/object_server.h"

namespace admserver {
namespace {

// The end of the serving loop: the last release in automation mode, or a stop request.
struct EndState {
    std::mutex m;
    std::condition_variable cv;
    // Set by the last-release hook; once true it ends the serving loop.
    bool lastRelease = false;
    // Set by the signal thread and cleared by Serve before each termination check, so each signal
    // leads to one check.
    bool stopAsked = false;
};
EndState& End() {
    // Never deleted, so it is still there if the signal thread touches it during static
    // destruction.
    static EndState* e = new EndState;  // also reached by the signal thread at exit
    return *e;
}

std::string Format(const char* pattern, const std::string& a, const std::string& b) {
    std::string out;
    // The first call only measures; the buffer gets one more byte for the terminator, which
    // pop_back then drops.
    int n = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str());
    out.resize(static_cast<size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), pattern, a.c_str(), b.c_str());
    out.pop_back();
    return out;
}

std::string ServiceErrorText(int code) {
    switch (code) {
        case kServiceExists: return "The specified service already exists.";
        case kServiceDoesNotExist: return "The specified service does not exist as an installed service.";
        case kServiceNotActive: return "The service has not been started.";
        // Codes other than the three named ones show as "Error" and the number, e.g. "Error 5".
        default: return "Error " + std::to_string(code);
    }
}

void Message(ServerEnvironment& env, MessageKind kind, const std::string& caption, const std::string& text) {
    if (env.message) env.message(kind, caption, text);
}

bool ReadTcpConfig(std::string* host, uint16_t* port) {
    std::ifstream in(TcpConfigPath());
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        auto trim = [](std::string& s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
        };
        trim(key);
        trim(value);
        // Lines without "=" or with another key are skipped; the first "listen" line decides and
        // later lines are never read.
        if (key != "listen") continue;
        size_t colon = value.rfind(':');
        if (colon == std::string::npos) return false;
        *host = value.substr(0, colon);
        // The last colon separates the port, so "[::1]:8080" gives host "::1" after the brackets
        // go, and port 8080.
        if (host->size() >= 2 && host->front() == '[') *host = host->substr(1, host->size() - 2);
        // A port that is no number reads as 0 through atoi.
        int p = std::atoi(value.c_str() + colon + 1);
        if (p < 0 || p > 65535) return false;
        *port = static_cast<uint16_t>(p);
        return true;
    }
    return false;
}

// Offers the classes until the process is to end. Returns the exit code.
int Serve(ServerEnvironment& env, bool automation, bool service) {
    // A failing listen ends the process with exit code 1 before a service is marked as running.
    com::ObjectServer server;
    try {
        server.ListenUnix(com::LocalSocketPath(kLocalServerName));
        std::string host;
        uint16_t port = 0;
        if (ReadTcpConfig(&host, &port)) {
            uint16_t bound = server.ListenTcp(host, port);
            // Creates the run directory before the port file goes into it; the file holds the port
            // that ListenTcp returned.
            common::DataDir("run/com");
            common::WriteFileAtomic(TcpPortPath(), std::to_string(bound) + "\n");
        }
    } catch (const com::ComError& e) {
        std::fprintf(stderr, "admserver: %s\n", e.what());
        return 1;
    }
    // The pid file is written only after the sockets listen.
    if (service) env.services->SetRunning(kServiceName, ::getpid());
    if (automation) {
        // Only in automation mode does the last release end the server; in the other modes only an
        // accepted stop request does.
        com::lifetime::SetLastReleaseHook([] {
            std::lock_guard lock(End().m);
            End().lastRelease = true;
            End().cv.notify_all();
        });
    }
    while (true) {
        std::unique_lock lock(End().m);
        End().cv.wait(lock, [] { return End().lastRelease || End().stopAsked; });
        // A last release ends the loop even when a stop request is pending too.
        if (End().lastRelease) break;
        End().stopAsked = false;
        // The lock is dropped before the termination check, so the signal thread and the release
        // hook are not held up while it runs; a refused check goes back to waiting.
        lock.unlock();
        // A service stops when told to; a local server asks first when clients hold objects.
        if (service || AutomationTerminateProc(true, static_cast<long>(com::lifetime::ObjectCount()), true,
                                               env.termination))
            break;
    }
    // The hook goes before the server stops, and the pid file only after it has stopped.
    com::lifetime::SetLastReleaseHook(nullptr);
    server.Stop();
    if (service) env.services->ClearRunning(kServiceName);
    return 0;
}

int InstallService(ServerEnvironment& env, const CommandLine& cmd) {
    ServiceConfig config;
    config.name = kServiceName;
    config.displayName = kServiceDisplayName;
    config.binaryPath = env.program.string();
    config.account = cmd.ServiceAccount();
    config.password = cmd.Value("PASSWORD");
    // A non-zero code from Create is a service error, shown through ServiceErrorText.
    int rc = env.services->Create(config);
    std::string error;
    if (rc != 0) {
        error = ServiceErrorText(rc);
    } else if (!RegisterLocalService(*env.registry)) {
        // The service without its AppID would never be reached: it goes again.
        env.services->Delete(kServiceName);
        error = "Cannot write the registry";
    }
    if (!error.empty()) {
        Message(env, MessageKind::kError, kLibraryName, Format(kInstallFailed, kServiceDisplayName, error));
        return 1;
    }
    // SILENT suppresses only the success message; failures are always shown.
    if (!cmd.Has("SILENT")) Message(env, MessageKind::kInformation, kLibraryName, kInstalled);
    return 0;
}

int UninstallService(ServerEnvironment& env, const CommandLine& cmd) {
    int rc = env.services->Delete(kServiceName);
    if (rc != 0) {
        Message(env, MessageKind::kError, kLibraryName,
                Format(kUninstallFailed, kServiceDisplayName, ServiceErrorText(rc)));
        return 1;
    }
    // The registry values go only after the service itself was deleted; a failed delete leaves
    // them in place.
    UnregisterLocalService(*env.registry);
    if (!cmd.Has("SILENT")) Message(env, MessageKind::kInformation, kLibraryName, kUninstalled);
    return 0;
}

}  // namespace

std::filesystem::path TcpConfigPath() { return common::DataRoot() / "com" / "admserver.conf"; }
std::filesystem::path TcpPortPath() { return common::DataRoot() / "run" / "com" / "admserver.port"; }

int RunServer(const std::vector<std::string>& args, ServerEnvironment& env) {
    ServerIdentifier();  // drawn once, at the start of the process
    const CommandLine cmd(args);
    const StartMode mode = cmd.Mode();
    ClassesRoot& reg = *env.registry;
    const bool install = cmd.Has("INSTALL"), uninstall = cmd.Has("UNINSTALL");
    int rc = 0;

    // Service mode: the AppID already runs as a service, or this call installs or removes one.
    if (IsRegisteredAsService(reg) || install || uninstall) {
        if (uninstall) {
            // The running service is stopped and both AppID keys removed before anything else, so
            // the later steps resolve the default AppID.
            env.services->Stop(kServiceName);
            DeleteAppIDKeys(reg);
        }
        std::vector<uint32_t> cookies;
        if (mode == StartMode::kRegister) {
            if (!RegisterServer(reg, env.program))
                Message(env, MessageKind::kError, kRegistrationErrorCaption, kRegistrationErrorText);
        } else if (mode == StartMode::kUnregister) {
            UnregisterServer(reg);
        } else {
            // Class objects are offered only outside REGSERVER and UNREGSERVER mode; otherwise
            // cookies stays empty and the revoke below gets an empty list.
            cookies = RegisterClassObjects(true);
            com::classes::ResumeAll();
        }
        // INSTALL and UNINSTALL run instead of serving, even when class objects were offered
        // above.
        if (install) {
            rc = InstallService(env, cmd);
        } else if (uninstall) {
            rc = UninstallService(env, cmd);
        } else if (mode == StartMode::kRegister || mode == StartMode::kUnregister) {
            // REGSERVER or UNREGSERVER of a server registered as a service: the registry only.
        } else {
            rc = Serve(env, false, true);
        }
        RevokeClassObjects(cookies);
    } else {
        // In local-server mode the AppID keys go first, so GetServerAppID below yields the
        // default.
        DeleteAppIDKeys(reg);
        if (mode != StartMode::kUnregister) {
            // A user who may not write the registry can still run the server.
            if (!RegisterServer(reg, env.program) && mode == StartMode::kRegister)
                Message(env, MessageKind::kError, kRegistrationErrorCaption, kRegistrationErrorText);
        } else {
            UnregisterServer(reg);
        }
        // Register and unregister end here without the final AppID cleanup: register writes the
        // AppID description, unregister removes the AppID and lookup keys.
        if (mode == StartMode::kRegister) {
            reg.SetString("AppID\\" + GetServerAppID(reg), "", kAppIdDescription);
            return 0;
        }
        if (mode == StartMode::kUnregister) {
            reg.DeleteKey("AppID\\" + GetServerAppID(reg));
            reg.DeleteKey(kAppIdLookupKey);
            return 0;
        }
        auto cookies = RegisterClassObjects(true);
        com::classes::ResumeAll();
        // The last release ends the server only when it was started in automation mode.
        rc = Serve(env, mode == StartMode::kAutomation, false);
        RevokeClassObjects(cookies);
    }
    // An UNREGSERVER argument also removes both AppID keys, in either mode.
    if (uninstall || cmd.Has("UNREGSERVER")) DeleteAppIDKeys(reg);
    CleanAppIDKeys(reg);
    return rc;
}

void InstallStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked here, the signals stay blocked in every thread created afterwards, so only sigwait
    // in the thread below receives them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        while (true) {
            int sig = 0;
            // A failed wait is retried; each received signal sets stopAsked and wakes Serve.
            if (sigwait(&set, &sig) != 0) continue;
            std::lock_guard lock(End().m);
            End().stopAsked = true;
            End().cv.notify_all();
        }
    }).detach();
}

void UseRegisteredLocalServers(std::shared_ptr<ClassesRoot> registry) {
    // The lambda holds the shared registry, keeping it alive for as long as the lookup stays
    // installed.
    com::SetLocalServerLookup([registry](const com::Guid& clsid) -> std::optional<com::LocalServer> {
        auto program = RegisteredServerProgram(*registry, clsid.ToString());
        // A class with no registered LocalServer32 cannot be activated this way.
        if (!program) return std::nullopt;
        return com::LocalServer{*program, kLocalServerName};
    });
}

}  // namespace admserver
