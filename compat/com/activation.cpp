/*
 * Chooses how an object of a class is created: in this process through the class table, from a
 * local server process reached over its Unix socket, or from another computer over TCP. Local
 * activation first tries the socket and, only when nothing listens there, spawns the registered
 * program and polls the socket until it connects, the program exits or the time limit passes. Each
 * spawned server gets a detached thread that reaps it and records its exit status in a shared
 * table, which LastStartedServer and WaitForServerExit read under the same mutex.
 */
#include "compat/com/activation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "common/data_root.h"
#include "compat/com/class_factory.h"
#include "compat/com/client.h"
#include "compat/com/tls.h"

extern char** environ;

namespace com {
namespace {

// Polling every 20 ms for at most 30 s gives a starting server about 1500 connection attempts.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStartPoll = std::chrono::milliseconds(20);

std::mutex lookupMutex;
// Set by SetLocalServerLookup and read by CreateLocalServer, both under lookupMutex; while it is
// empty, every local-server activation fails as not registered.
std::function<std::optional<LocalServer>(const Guid&)> lookup;

// Started servers are waited for by a thread each, so that none is left a zombie.
struct Children {
    std::mutex m;
    std::condition_variable cv;
    // A pid maps to nullopt while the child runs and to its exit code once reaped; a death by
    // signal is stored as 128 plus the signal, so SIGKILL (9) gives 137.
    std::map<pid_t, std::optional<int>> status;
    // The pid of the most recent successful spawn, reported by LastStartedServer.
    std::optional<pid_t> last;
};
Children& children() {
    static Children* c = new Children;  // lives as long as the waiting threads may
    return *c;
}

std::optional<pid_t> Spawn(const std::filesystem::path& program, std::string* error) {
    std::string path = program.string();
    std::string arg = "/AUTOMATION";
    char* argv[] = {path.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn reports failure through its return value rather than errno, hence strerror(rc);
    // the child gets this process's environment.
    int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        *error = "Cannot start " + path + ": " + std::strerror(rc);
        return std::nullopt;
    }
    Children& c = children();
    {
        std::lock_guard lock(c.m);
        // The entry is made before the waiting thread starts, so Exited and WaitForServerExit know
        // the pid even if the child ends at once.
        c.status[pid] = std::nullopt;
        c.last = pid;
    }
    std::thread([pid] {
        int st = 0;
        // Retries only when interrupted by a signal; any other failure leaves st at 0, which is
        // recorded as exit status 0.
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        Children& c = children();
        std::lock_guard lock(c.m);
        c.status[pid] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        c.cv.notify_all();
    }).detach();
    return pid;
}

bool Exited(pid_t pid) {
    Children& c = children();
    std::lock_guard lock(c.m);
    auto it = c.status.find(pid);
    return it != c.status.end() && it->second.has_value();
}

bool IsThisComputer(const std::string& name) {
    if (name.empty() || name == ".") return true;
    // The zeroed buffer and a length one short keep the name NUL-terminated even when gethostname
    // truncates it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The comparison ignores letter case, so "MYHOST" matches a host named "myhost".
    return EqualsNoCase(name, host);
}

HRESULT CreateLocalServer(const Guid& clsid, Ptr<IDispatch>* out, std::string* error) {
    std::optional<LocalServer> where;
    {
        std::lock_guard lock(lookupMutex);
        // The lookup runs while lookupMutex is held, so it must not call SetLocalServerLookup.
        if (lookup) where = lookup(clsid);
    }
    if (!where) {
        *error = "Class " + clsid.ToString() + " is not registered";
        return REGDB_E_CLASSNOTREG;
    }
    std::filesystem::path socket = LocalSocketPath(where->name);
    HRESULT hr = S_OK;
    auto conn = ConnectUnix(socket, &hr, error);
    // Only an absent server starts the program; other failures, such as a server under another
    // account (E_ACCESSDENIED), are returned as they are.
    if (!conn && hr == RPC_S_SERVER_UNAVAILABLE) {
        auto pid = Spawn(where->program, error);
        if (!pid) return CO_E_SERVER_EXEC_FAILURE;
        auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        // Ends when a connection succeeds or fails for a reason other than an absent server; that
        // other result is returned below.
        while (!conn && hr == RPC_S_SERVER_UNAVAILABLE) {
            // Checked before the deadline so that a program that dies at once is reported then,
            // not after the full 30 s.
            if (Exited(*pid)) {
                // Another client may have started the server at the same moment: that one serves.
                conn = ConnectUnix(socket, &hr, error);
                if (conn) break;
                *error = where->program.string() + " ended before it offered its classes";
                return CO_E_SERVER_EXEC_FAILURE;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                *error = where->program.string() + " did not answer in time";
                return CO_E_SERVER_EXEC_FAILURE;
            }
            std::this_thread::sleep_for(kStartPoll);
            conn = ConnectUnix(socket, &hr, error);
        }
    }
    if (!conn) return hr;
    return RemoteCreate(conn, clsid, out, error);
}

HRESULT CreateRemote(const Guid& clsid, const std::string& computer, Ptr<IDispatch>* out, std::string* error) {
    std::string host = computer;
    uint16_t port = kDefaultTcpPort;
    // Only a last colon that is the sole colon, or that follows "]" in a bracketed name,
    // introduces a port: "host:8080" gives port 8080, "[::1]:9000" gives host "::1" and port 9000,
    // while a bare "::1" keeps the default port.
    size_t colon = computer.rfind(':');
    bool bracketed = !computer.empty() && computer.front() == '[';
    if (colon != std::string::npos && (bracketed ? computer[colon - 1] == ']' : computer.find(':') == colon)) {
        // atoi stops at the first non-digit, so "host:80x" gives 80, while "0" or letters only
        // give 0 and are rejected.
        int p = std::atoi(computer.c_str() + colon + 1);
        if (p <= 0 || p > 65535) {
            *error = "Invalid port in " + computer;
            return E_INVALIDARG;
        }
        port = static_cast<uint16_t>(p);
        host = computer.substr(0, colon);
    }
    // Strips the brackets whether or not a port followed, so "[::1]" alone also becomes "::1".
    if (bracketed && host.size() >= 2 && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto secret = tls::ReadSecret(error);
    // Without the shared secret no TCP connection is attempted.
    if (!secret) return E_ACCESSDENIED;
    HRESULT hr = S_OK;
    auto conn = ConnectTcp(host, port, *secret, &hr, error);
    if (!conn) return hr;
    return RemoteCreate(conn, clsid, out, error);
}

}  // namespace

void SetLocalServerLookup(std::function<std::optional<LocalServer>(const Guid&)> l) {
    std::lock_guard lock(lookupMutex);
    lookup = std::move(l);
}

std::filesystem::path LocalSocketPath(const std::string& serverName) {
    return common::DataRoot() / "run" / "com" / (serverName + ".sock");
}

HRESULT CreateInstanceEx(const Guid& clsid, uint32_t clsctx, const std::string& computer, Ptr<IDispatch>* out,
                         std::string* error) {
    *out = nullptr;
    error->clear();
    // Another computer is reached only when the context allows remote servers; the in-process and
    // local-server flags play no part there.
    if (!IsThisComputer(computer)) {
        if (!(clsctx & CLSCTX_REMOTE_SERVER)) {
            *error = "Remote creation not allowed";
            return E_INVALIDARG;
        }
        return CreateRemote(clsid, computer, out, error);
    }
    if (clsctx & CLSCTX_INPROC_SERVER) {
        HRESULT hr = classes::CreateLocal(clsid, out);
        // Only "not registered" falls through to the local server; any other result of the
        // in-process table, success or failure, is final.
        if (hr != REGDB_E_CLASSNOTREG) {
            if (Failed(hr)) *error = ResultText(hr);
            return hr;
        }
    }
    if (clsctx & CLSCTX_LOCAL_SERVER) return CreateLocalServer(clsid, out, error);
    *error = "Class " + clsid.ToString() + " is not registered";
    return REGDB_E_CLASSNOTREG;
}

Ptr<IDispatch> CreateObject(const Guid& clsid, const std::string& computer, uint32_t clsctx) {
    Ptr<IDispatch> out;
    std::string error;
    HRESULT hr = CreateInstanceEx(clsid, clsctx, computer, &out, &error);
    // Falls back to the standard text of the code when no step left a message.
    if (Failed(hr)) throw ComError(hr, error.empty() ? ResultText(hr) : error);
    return out;
}

std::optional<pid_t> LastStartedServer() {
    Children& c = children();
    std::lock_guard lock(c.m);
    return c.last;
}

std::optional<int> WaitForServerExit(pid_t pid, std::chrono::milliseconds limit) {
    Children& c = children();
    std::unique_lock lock(c.m);
    auto it = c.status.find(pid);
    // A pid this process never spawned returns at once, without waiting.
    if (it == c.status.end()) return std::nullopt;
    c.cv.wait_for(lock, limit, [&] { return c.status[pid].has_value(); });
    // Still nullopt when the limit passed before the reaping thread recorded a status.
    return c.status[pid];
}

}  // namespace com
