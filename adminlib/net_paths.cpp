#include "adminlib/net_paths.h"

#include <cctype>

#include "outside/wmcore/network.h"

namespace adminlib {

std::string ServerNameFromDirectory(std::string_view dir) {
    std::string unc(dir);
    for (char& c : unc)
        if (c == '/') c = '\\';
    if (unc.rfind("\\\\", 0) != 0) unc = wmcore::wmNetPath(dir);
    if (unc.rfind("\\\\", 0) == 0) {
        const std::string rest = unc.substr(2);
        return rest.substr(0, rest.find('\\'));
    }
    // A local path, or a POSIX path of this computer.
    return wmcore::ComputerName();
}

std::string GetUserNameOfPath(std::string_view server) {
    std::string key(server);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto& users = wmcore::Network().connectedUsers;
    auto it = users.find(key);
    if (it != users.end()) return it->second;
    // This computer's own shares are reached as the account logged on here.
    if (key == wmcore::ComputerName()) return wmcore::Network().loggedOnUser.value_or(std::string());
    return {};
}

}  // namespace adminlib
