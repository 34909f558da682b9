#pragma once
// Creation of an object by class, the one call a client makes whatever the place of the server:
//  - in process, when this process has registered the class (classes::Register);
//  - a local server process, reached over its Unix socket under the data root, and started with
//    "/AUTOMATION" when nothing answers there;
//  - a named computer, over TCP with TLS and the shared secret.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "compat/com/dispatch.h"

namespace com {

enum ClsCtx : uint32_t {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = 0x15,
};

constexpr uint16_t kDefaultTcpPort = 4135;

// Where a class's local server lives: its program and the name of its socket.
struct LocalServer {
    std::filesystem::path program;
    std::string name;  // socket DataRoot()/run/com/<name>.sock
};
// The look-up from class to local server (the registration of the classes fills it; by default
// nothing is known and local activation fails with REGDB_E_CLASSNOTREG).
void SetLocalServerLookup(std::function<std::optional<LocalServer>(const Guid&)> lookup);

std::filesystem::path LocalSocketPath(const std::string& serverName);

// computer: empty or "." (or this computer's own name) for this computer; otherwise "host" or
// "host:port" (default port kDefaultTcpPort; "[v6]:port" for IPv6). On failure *error says why.
HRESULT CreateInstanceEx(const Guid& clsid, uint32_t clsctx, const std::string& computer, Ptr<IDispatch>* out,
                         std::string* error);
// The same, throwing ComError with the reason.
Ptr<IDispatch> CreateObject(const Guid& clsid, const std::string& computer = {},
                            uint32_t clsctx = CLSCTX_SERVER);

// Local servers this process started: the last one's process id, and a wait for its end (the
// exit status, or none when it did not end within the limit).
std::optional<pid_t> LastStartedServer();
std::optional<int> WaitForServerExit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace com
