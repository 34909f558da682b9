/*
 * Answers single-object questions about users of the attached NetWare server in the Network()
 * simulation. Names are upper-cased before the binderyUsers, objectFlags and fullNames maps are
 * consulted. With no attached server, every query fails.
 */
#include "outside/wmcore/bindery_info.h"

#include <cctype>

#include "common/codepage.h"
#include "compat/win/paths.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/network.h"

namespace wmcore {
namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

const NetWareServer* Attached() {
    const auto it = Network().netWareServers.find(AttachedNetWareServer());
    return it == Network().netWareServers.end() ? nullptr : &it->second;
}

std::string FullNameOf(const NetWareServer& server, const std::string& name) {
    const auto it = server.fullNames.find(name);
    return it == server.fullNames.end() ? std::string() : it->second;
}

}  // namespace

int wmReadBinderyProperty(std::string_view objectName, std::uint16_t objectType, std::uint8_t& objectFlag,
                          std::string& value) {
    const NetWareServer* server = Attached();
    // The bindery holds users only.
    if (server == nullptr || (objectType != kBinderyUser && objectType != kBinderyAnyType)) return kNoSuchObject;
    const std::string name = Upper(objectName);
    if (!server->binderyUsers.contains(name)) return kNoSuchObject;
    const auto flag = server->objectFlags.find(name);
    // A user with no entry in objectFlags gets flag 0.
    objectFlag = flag == server->objectFlags.end() ? 0 : flag->second;
    // The full name goes through Windows-1250 so the cut counts bytes. A 60-character name keeps
    // its first 48 characters.
    std::string bytes = common::Utf8ToCp1250(FullNameOf(*server, name));
    if (bytes.size() > kBinderyPropertySize) bytes.resize(kBinderyPropertySize);
    value = common::Cp1250ToUtf8(bytes);
    return 0;
}

bool wmCheckBinderyUser(std::string_view userName, std::string_view filter) {
    const NetWareServer* server = Attached();
    if (server == nullptr) return false;
    const std::string name = Upper(userName);
    if (!server->binderyUsers.contains(name)) return false;
    std::string mask(filter);
    // A filter with no wildcard becomes a prefix match: "AD" becomes "AD*", and an empty filter
    // becomes "*".
    if (mask.find_first_of("*?") == std::string::npos) mask += '*';
    // The login name is matched upper-cased, and the full name is matched as it is stored.
    return win::MatchesWildcard(name, mask) || win::MatchesWildcard(FullNameOf(*server, name), mask);
}

}  // namespace wmcore
