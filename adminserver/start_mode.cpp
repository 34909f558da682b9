/*
 * Parses the server's switches: Has matches a whole switch name in any letter case behind "-" or
 * "/", Mode tests the switches in a fixed precedence, and Value and ServiceAccount take the text
 * that follows a name and one separator character.
 */
#include "adminserver/start_mode.h"

#include <cctype>

namespace admserver {
namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool CommandLine::Has(const std::string& name) const {
    const std::string wanted = Upper(name);
    for (const std::string& a : args_)
        if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && Upper(a.substr(1)) == wanted) return true;
    return false;
}

StartMode CommandLine::Mode() const {
    if (Has("AUTOMATION") || Has("EMBEDDING")) return StartMode::kAutomation;
    if (Has("REGSERVER")) return StartMode::kRegister;
    if (Has("UNREGSERVER")) return StartMode::kUnregister;
    if (Has("INSTALL")) return StartMode::kRegister;
    if (Has("UNINSTALL")) return StartMode::kUnregister;
    return StartMode::kStandalone;
}

std::string CommandLine::Value(const std::string& name) const {
    for (const std::string& a : args_) {
        if (a.size() < 1 + name.size()) continue;
        if (Upper(a.substr(1, name.size())) != Upper(name)) continue;
        // Example: "/account:admin" has size 14 and the name has 7 characters; characters 1 to 7
        // match, and 14 > 9, so the value is substr(9), "admin".
        return a.size() > name.size() + 2 ? a.substr(name.size() + 2) : std::string();
    }
    return {};
}

std::string CommandLine::ServiceAccount() const {
    std::string account = Value("ACCOUNT");
    // An empty account becomes ".\" alone.
    if (account.find('\\') == std::string::npos) account = ".\\" + account;
    return account;
}

}  // namespace admserver
