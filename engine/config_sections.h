#pragma once
// The server's configurations as sections [gvyxpc<N>] of the post office's "msvyx.ini": finding one by
// its name (creating it on request, or letting the user choose), creating a section, and reading the
// RunMainConfig state of one.
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::string_view kOfficeIniName = "msvyx.ini";
inline constexpr std::string_view kConfigSectionPrefix = "gvyxpc";
inline constexpr std::string_view kDefaultConfigEntry = "Implicitní konfigurace";
inline constexpr int kMaxConfigGroup = 99;

// OfficeDir + "msvyx.ini".
std::string OfficeIniPath();
std::string ConfigSectionName(int group);

// The group of the configuration named `name` (see the engine start); may create it or ask the user.
// kConfigDeclined (-2) when the user chose none. Sets ConfigName when the user picks another entry.
int FindConfigByName(std::string_view name);

// Writes MainMode, SubMode, RunMainConfig and KonfigName of a new section; false at the first failed write.
bool CreateConfigSection(int group, std::string_view name);

// RunMainConfig of the section (default 1); `enabled` unless it is -1, `absent` when it is 0 or the
// section has no SubMode or MainMode.
int ReadRunMainConfig(int group, bool& absent, bool& enabled);

}  // namespace engine
