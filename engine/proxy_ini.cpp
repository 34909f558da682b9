/*
 * Builds the proxy INI file name from the configuration group and reads seven on/off values from
 * that file.
 */
#include "engine/proxy_ini.h"

#include <cstdio>

#include "compat/win/ini.h"
#include "engine/engine_state.h"

namespace engine {

std::string ProxyIniBaseName(int configGroup) {
    std::string name = "circuitgw.i";
    // Group 1, 0, negatives and groups above 99 all give the ".ini" ending.
    if (configGroup <= 1 || configGroup > 99) {
        name += "ni";
    } else {
        char digits[8];
        // Two digits: group 2 gives "02" and group 42 gives "42".
        std::snprintf(digits, sizeof digits, "%02d", configGroup);
        name += digits;
    }
    return name;
}

std::filesystem::path ProxyIniFileName(const std::filesystem::path& officeDir, const std::filesystem::path& programDir,
                                       int configGroup) {
    // An empty office folder falls back to the program folder.
    return (officeDir.empty() ? programDir : officeDir) / ProxyIniBaseName(configGroup);
}

ProxyIniFacts ReadProxyIniFactsFrom(const std::filesystem::path& iniFile) {
    const std::string file = iniFile.string();
    const auto set = [&file](const char* section, const char* key) {
        // Any non-zero integer counts as set; a missing key or file gives 0, and so false.
        return win::GetPrivateProfileInt(section, key, 0, file) != 0;
    };
    ProxyIniFacts facts;
    facts.FTPPort = set("Proxy", "FTPPort");
    facts.TelnetPort = set("Proxy", "TelnetPort");
    facts.Net2PhonePort = set("Net2Phone", "Port");
    facts.WWWProxy = set("wwwserver0", "proxy");
    facts.WWWServer0 = set("wwwserver0", "www");
    facts.WWWServer1 = set("wwwserver1", "www");
    facts.LDAPPort = set("ldap", "port");
    return facts;
}

// Uses the folders and group held in the engine state.
ProxyIniFacts ReadProxyIniFactsFromFile() {
    const EngineState& engine = Engine();
    return ReadProxyIniFactsFrom(ProxyIniFileName(engine.OfficeDir, engine.ProgramDir, engine.ConfigGroup));
}

}  // namespace engine
