/*
 * Locates the proxy services' INI file and reads typed values from a loaded snapshot of it.
 * ProxyIniPath picks the file, and LoadProxyIni turns it into a win::IniDocument, which is empty
 * when the file cannot be read. The IniText, IniInt, IniIP and IniTwinInt readers fall back to the
 * caller's default whenever a key is absent or cannot be parsed, so callers never handle an error.
 * IniIPText writes addresses in the same form IniIP reads.
 */
#include "engine/service_ini.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <exception>
#include <optional>

#include "compat/win/ini.h"
#include "compat/win/paths.h"
#include "engine/engine_state.h"
#include "engine/ip_utils.h"
#include "engine/proxy_ini.h"
#include "engine/run_state.h"
#include "engine/text_utils.h"

namespace engine {

bool IsAppClassSection(std::string_view name) {
    // A name shorter than eight characters cannot hold the prefix, and this check also keeps the
    // loop below from indexing past the end.
    if (name.size() < 8) return false;
    static constexpr std::string_view kPrefix = "APPCLASS";
    for (std::size_t i = 0; i < 8; ++i) {
        // The cast to unsigned char keeps std::toupper defined for bytes above 127. For example,
        // "appClass1" matches, while "APPCLAS" is rejected by the length check.
        if (std::toupper(static_cast<unsigned char>(name[i])) != kPrefix[i]) return false;
    }
    return true;
}

std::string ProxyIniPath() {
    const std::string& named = RunState().ProxyIniFile;
    if (!named.empty()) return named;
    const EngineState& engine = Engine();
    return ProxyIniFileName(engine.OfficeDir, engine.ProgramDir, engine.ConfigGroup).string();
}

std::filesystem::path IniNativePath(std::string_view file) {
    // A name with no backslash, slash or colon counts as bare. For example, "proxy.ini" becomes
    // the Windows directory followed by "\proxy.ini"; any other name is used as given.
    if (file.find_first_of("\\/:") == std::string_view::npos) {
        return win::NativePath(win::GetWindowsDirectory() + "\\" + std::string(file));
    }
    return win::NativePath(file);
}

win::IniDocument LoadProxyIni() {
    return LoadProxyIni(ProxyIniPath());
}

win::IniDocument LoadProxyIni(std::string_view file) {
    // Something that is no readable file (a folder in its place) counts as a missing file.
    try {
        if (auto doc = win::LoadIniFile(file)) return std::move(*doc);
    } catch (const std::exception&) {
    }
    return {};
}

std::string IniText(const win::IniDocument& ini, std::string_view section, std::string_view key,
                    std::string_view def) {
    if (auto v = ini.Get(section, key)) return *v;
    return std::string(def);
}

int IniInt(const win::IniDocument& ini, std::string_view section, std::string_view key, int def) {
    const auto v = ini.Get(section, key);
    if (!v) return def;
    return win::StrToInt(*v).value_or(def);
}

std::uint32_t IniIP(const win::IniDocument& ini, std::string_view section, std::string_view key) {
    const std::string text = Trim(IniText(ini, section, key, "*"));
    // Both wildcard spellings map to 0, and IniIPText writes 0 back as "*", so reading and then
    // writing a value leaves it unchanged.
    if (text == "*" || text == "0.0.0.0") return 0;
    bool valid = false;
    const std::uint32_t address = ParseGateIP(text, valid);
    return valid ? address : 0;
}

int IniTwinInt(const win::IniDocument& ini, std::string_view section, std::string_view key, int def,
               bool serviceOn) {
    if (serviceOn) return IniInt(ini, section, key, def);
    // -1 marks a missing twin. For example, with FTPPort=0 and FTPPortx=2121 while the service is
    // off, this returns 2121. A stored -1 also falls through to the plain key.
    const int kept = IniInt(ini, section, std::string(key) + "x", -1);
    return kept == -1 ? IniInt(ini, section, key, def) : kept;
}

std::string IniIPText(std::uint32_t address) {
    return address == 0 ? "*" : IPToStr(address);
}

}  // namespace engine
