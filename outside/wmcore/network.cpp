/*
 * Answers network questions and runs a simulated NetWare layer. A path counts as on a network
 * drive if it has a UNC prefix, if the platform's network-path check says so, or if the nearest
 * existing ancestor sits on a known network filesystem type. Mapped drive letters can be turned
 * into UNC paths. The simulation data and the attached server name share one mutex. Server and
 * user names are upper-cased before lookup, so names match regardless of case, while passwords
 * must match exactly. Every bindery query and user-id query goes through the currently attached
 * server.
 */
#include "outside/wmcore/network.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <mutex>

#include "compat/win/paths.h"
#include "outside/wmcore/paths.h"

namespace wmcore {
namespace {

// Guards both Network() and gAttached.
std::mutex gMu;
std::string gAttached;

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// statfs needs an existing path, so this climbs to the first ancestor that exists and stops at the
// root, whose parent is itself. A relative path with no existing ancestor ends empty and counts as
// not network.
bool NetworkFileSystem(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    std::error_code ec;
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        if (p.parent_path() == p) break;
        p = p.parent_path();
    }
    struct statfs st{};
    if (p.empty() || ::statfs(p.c_str(), &st) != 0) return false;
    switch (static_cast<unsigned long>(st.f_type)) {
        case 0x6969:      // NFS
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x517B:      // SMB
        case 0x564C:      // NCP
            return true;
        default: return false;
    }
}

}  // namespace

// Allocated once and never deleted, so the reference stays valid through program exit.
NetworkSimulation& Network() {
    static NetworkSimulation* sim = new NetworkSimulation;
    return *sim;
}

// Replaces all simulation data and detaches any server.
void ResetNetwork() {
    std::lock_guard lock(gMu);
    Network() = NetworkSimulation{};
    gAttached.clear();
}

// The host name, upper-cased, up to its first dot. The buffer's last byte stays zero, so a
// truncated name is still terminated; the result is empty when gethostname fails.
std::string ComputerName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string name = Upper(buf);
    return name.substr(0, name.find('.'));
}

bool wmIsNetworkDrive(std::string_view path) {
    // Two leading separators, of either kind, count as a UNC path.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) return true;
    if (win::IsNetworkPath(path)) return true;
    return NetworkFileSystem(HostPath(path));
}

// Forward slashes become backslashes, and UNC paths come back unchanged. For example, "G:DATA"
// with target "\\SRV\VOL\" gives "\\SRV\VOL\DATA". The result is empty for an unmapped drive or a
// path that has no drive letter.
std::string wmNetPath(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.rfind("\\\\", 0) == 0) return p;
    if (p.size() >= 2 && p[1] == ':') {
        if (auto target = win::NetworkDriveTarget(static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))))) {
            std::string rest = p.substr(2);
            std::string root = *target;
            if (!root.empty() && root.back() == '\\') root.pop_back();
            if (!rest.empty() && rest[0] != '\\') rest = "\\" + rest;
            return root + rest;
        }
    }
    return {};
}

bool wmNetWareServerKnown(std::string_view server) {
    std::lock_guard lock(gMu);
    return Network().netWareServers.count(Upper(server)) != 0;
}

// Answers 1 for an unknown server. A known server replaces any earlier attachment.
int wmAttachNetWare(std::string_view server) {
    std::lock_guard lock(gMu);
    if (!Network().netWareServers.count(Upper(server))) return 1;
    gAttached = Upper(server);
    return 0;
}

std::string AttachedNetWareServer() {
    std::lock_guard lock(gMu);
    return gAttached;
}

void wmDetachNetWare() {
    std::lock_guard lock(gMu);
    gAttached.clear();
}

// Answers 1 when no known server is attached and 2 when that server has no logged user; id is
// written only on success.
int wmNetStartGetMyUserID(std::uint32_t* id) {
    std::lock_guard lock(gMu);
    auto it = Network().netWareServers.find(gAttached);
    if (gAttached.empty() || it == Network().netWareServers.end()) return 1;
    if (!it->second.loggedUser) return 2;
    if (id) *id = *it->second.loggedUser;
    return 0;
}

// Every failure gives 0, the same value as a real user id 0.
std::uint32_t wmGetLoggedUserId() {
    std::uint32_t id = 0;
    return wmNetStartGetMyUserID(&id) == 0 ? id : 0;
}

// Comes from the simulation as a whole, not from the attached server.
std::string wmGetLoggedUserName() {
    std::lock_guard lock(gMu);
    return Network().loggedOnUser.value_or(std::string());
}

// Scans the users in map order and returns the first name with this id, or empty when none
// matches.
std::string wmGetBinderyObjectName(std::uint32_t id) {
    std::lock_guard lock(gMu);
    auto it = Network().netWareServers.find(gAttached);
    if (it == Network().netWareServers.end()) return {};
    for (const auto& [name, oid] : it->second.binderyUsers)
        if (oid == id) return name;
    return {};
}

std::uint32_t wmGetBinderyUserId(std::string_view name) {
    std::lock_guard lock(gMu);
    auto it = Network().netWareServers.find(gAttached);
    if (it == Network().netWareServers.end()) return 0;
    auto u = it->second.binderyUsers.find(Upper(name));
    return u == it->second.binderyUsers.end() ? 0 : u->second;
}

// False when no server is attached, the user is unknown, or the password differs.
bool wmVerifyBinderyPassword(std::string_view name, std::string_view password) {
    std::lock_guard lock(gMu);
    auto it = Network().netWareServers.find(gAttached);
    if (it == Network().netWareServers.end()) return false;
    auto p = it->second.passwords.find(Upper(name));
    return p != it->second.passwords.end() && p->second == password;
}

}  // namespace wmcore
