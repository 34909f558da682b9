/*
 * Answers queries against the attached NetWare server of the Network() simulation. Attached()
 * finds the server named by AttachedNetWareServer, or returns null. Bindery scans walk the
 * server's users in object-id order and can resume from the last id found. The server's date and
 * time is the local clock shifted by clockAheadSeconds, and full names are looked up by
 * upper-cased login name.
 */
#include "outside/wmcore/bindery.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "common/clock.h"
#include "common/codepage.h"
#include "common/datetime.h"
#include "outside/wmcore/network.h"

namespace wmcore {
namespace {

constexpr std::size_t kObjectNameMax = 48;

char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Up(c);
    return out;
}

// Matches recursively: "*" tries every suffix, including the empty one, "?" takes any one
// character, and other characters compare without regard to case. For example, "AD*N" matches
// "ADMIN" when "*" takes "MI".
bool Matches(std::string_view name, std::string_view mask) {
    if (mask.empty()) return name.empty();
    if (mask[0] == '*') {
        for (std::size_t i = 0; i <= name.size(); ++i)
            if (Matches(name.substr(i), mask.substr(1))) return true;
        return false;
    }
    if (name.empty()) return false;
    if (mask[0] != '?' && Up(mask[0]) != Up(name[0])) return false;
    return Matches(name.substr(1), mask.substr(1));
}

const NetWareServer* Attached() {
    const auto it = Network().netWareServers.find(AttachedNetWareServer());
    return it == Network().netWareServers.end() ? nullptr : &it->second;
}

}  // namespace

int wmScanBinderyObject(std::string_view mask, std::uint16_t type, TBinderySearch& search) {
    const NetWareServer* server = Attached();
    // Only user objects exist, so any other type finds nothing.
    if (server == nullptr || (type != kBinderyUser && type != kBinderyAnyType)) return kNoSuchObject;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    for (const auto& [name, id] : server->binderyUsers) objects.emplace_back(id, name);
    // Pairs sort by id first, which gives the scan its object-id order.
    std::sort(objects.begin(), objects.end());
    // An empty mask is treated as "*".
    const std::string wanted = mask.empty() ? std::string("*") : std::string(mask);
    for (const auto& [id, name] : objects) {
        // A scan resumes after the last id found. With ids 3, 7 and 9, a search whose objectId is
        // 7 returns 9 next.
        if (search.objectId != kScanStart && id <= search.objectId) continue;
        if (!Matches(name, wanted)) continue;
        // The name is stored as a Windows-1250 length-prefixed string, cut to 48 bytes.
        std::string bytes = common::Utf8ToCp1250(name);
        if (bytes.size() > kObjectNameMax) bytes.resize(kObjectNameMax);
        search.objectId = id;
        search.objectType = kBinderyUser;
        std::memset(search.objectName, 0, sizeof search.objectName);
        search.objectName[0] = static_cast<unsigned char>(bytes.size());
        std::memcpy(search.objectName + 1, bytes.data(), bytes.size());
        search.objectFlag = 0;
        // These values are the same for every user found.
        search.objectSecurity = 0x31;
        search.hasProperties = 0xFF;
        return 0;
    }
    return kNoSuchObject;
}

bool wmGetFileServerDateTime(WmDateTime& out) {
    const NetWareServer* server = Attached();
    if (server == nullptr) return false;
    constexpr double kSecondsPerDay = 86400.0;
    // The offset is turned into days to add to Now. For example, 3600 seconds adds about 0.0417.
    out = ToWmDateTime(common::GetClock().Now() + static_cast<double>(server->clockAheadSeconds) / kSecondsPerDay);
    return true;
}

std::string wmLookupUserFullName(std::string_view loginName) {
    const NetWareServer* server = Attached();
    if (server == nullptr) return {};
    const auto it = server->fullNames.find(Upper(loginName));
    return it == server->fullNames.end() ? std::string() : it->second;
}

}  // namespace wmcore
