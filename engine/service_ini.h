#pragma once
// The proxy services' INI file as the settings store reads it: the file of the running configuration
// and reads of one snapshot with the store's defaults. The file is shared with the outside libraries, which
// read their own keys from it; the store touches only its own keys.
//
// Keys with an "x" twin (proxy/proxyx, FTPPort/FTPPortx, TelnetPort/TelnetPortx, Port/Portx, port/portx):
// the plain key is what the library obeys and holds 0 while the service is off; the "x" key keeps the
// value for when it is switched on again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "compat/win/ini.h"

namespace engine {

// The file of the running configuration: the one the start named, else the office directory's (the
// program directory's when no office is set) for the engine's configuration group.
std::string ProxyIniPath();

// Where a profile file name lies on disk (a bare name in the Windows folder, as the profile API has it).
std::filesystem::path IniNativePath(std::string_view file);

// A snapshot of the file; an empty document when it is missing or unreadable.
win::IniDocument LoadProxyIni();
win::IniDocument LoadProxyIni(std::string_view file);

// The value, or `def` when the key is missing.
std::string IniText(const win::IniDocument& ini, std::string_view section, std::string_view key,
                    std::string_view def);
// The whole number of the value ("$1F" and "0x1F" hexadecimal), `def` when missing or no number.
int IniInt(const win::IniDocument& ini, std::string_view section, std::string_view key, int def);
// An address key: "*" (the default) and "0.0.0.0" give 0, as does a text that is no dotted address.
std::uint32_t IniIP(const win::IniDocument& ini, std::string_view section, std::string_view key);
// A key with an "x" twin: the plain key while the service is on; otherwise the "x" key, or the plain
// key when the "x" key is missing.
int IniTwinInt(const win::IniDocument& ini, std::string_view section, std::string_view key, int def,
               bool serviceOn);

// A FastCGI application's section: "APPCLASS" as the first eight characters, in any case.
bool IsAppClassSection(std::string_view name);

// Values as the store writes them.
std::string IniIPText(std::uint32_t address);  // "*" for 0, else the dotted address
inline std::string IniFlagText(bool on) {
    return on ? "1" : "0";
}

}  // namespace engine
