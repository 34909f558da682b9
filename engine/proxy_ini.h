#pragma once
// Where the proxy services' INI file of a configuration lies, and the values of it that decide which
// services the services list shows.
#include <filesystem>
#include <string>

#include "engine/settings_blocks.h"

namespace engine {

// "circuitgw.ini" for group 1, "circuitgw.i02" ... "circuitgw.i99" for the others.
std::string ProxyIniBaseName(int configGroup);
// That name in the office folder (else the program folder).
std::filesystem::path ProxyIniFileName(const std::filesystem::path& officeDir, const std::filesystem::path& programDir,
                                       int configGroup);
ProxyIniFacts ReadProxyIniFactsFrom(const std::filesystem::path& iniFile);

}  // namespace engine
