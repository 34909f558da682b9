#pragma once
// The network around the post office as the core sees it. There is no NetWare and no logged-on
// network account on this system: each part answers "absent" until a test (or a later stand-in)
// scripts it through the control surface below. Mapped network drives and UNC shares are those of
// the Windows layer's share table (compat/win/paths.h); mounts of network file systems (NFS, CIFS,
// ...) count as network drives as well.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wmcore {

struct NetWareServer {
    std::map<std::string, std::uint32_t> binderyUsers;  // upper-case name -> object id
    std::map<std::string, std::string> passwords;       // upper-case name -> password
    std::map<std::string, std::string> fullNames;       // upper-case name -> full name
    std::map<std::string, std::uint8_t> objectFlags;     // upper-case name -> object flag (none: 0, static)
    std::int64_t clockAheadSeconds = 0;                  // the server's clock minus this computer's
    std::optional<std::uint32_t> loggedUser;             // the user logged on to this server
};

struct NetworkSimulation {
    // Server (upper case) -> the network account connected to it from this computer.
    std::map<std::string, std::string> connectedUsers;
    // The account logged on at this computer, when the simulation has one.
    std::optional<std::string> loggedOnUser;
    // NetWare servers (upper case) known on the network.
    std::map<std::string, NetWareServer> netWareServers;
    // The NDS login of this computer: user, tree, context.
    struct NdsLogin {
        std::string user, tree, context;
    };
    std::optional<NdsLogin> ndsLogin;
};

// The control surface; Reset returns everything to "absent".
NetworkSimulation& Network();
void ResetNetwork();

// This computer's name (upper case, without a domain).
std::string ComputerName();

bool wmIsNetworkDrive(std::string_view path);
// UNC form of a local path on a mapped drive or of a UNC path; empty for a local path.
std::string wmNetPath(std::string_view path);
bool wmNetWareServerKnown(std::string_view server);
int wmAttachNetWare(std::string_view server);
// The attached server's name (upper case); empty when none.
std::string AttachedNetWareServer();
void wmDetachNetWare();
// 0 with the logged-on user's object id; 1 no server attached; 2 nobody logged on.
int wmNetStartGetMyUserID(std::uint32_t* id);
std::string wmGetLoggedUserName();
std::string wmGetBinderyObjectName(std::uint32_t id);
std::uint32_t wmGetBinderyUserId(std::string_view name);
bool wmVerifyBinderyPassword(std::string_view name, std::string_view password);

}  // namespace wmcore
