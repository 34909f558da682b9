/*
 * Finds, creates and reads configuration sections of the office ini through the profile-file
 * wrappers. FindConfigByName lists the sections whose names carry the prefix and matches their
 * trimmed KonfigName. Failing a match, it offers to create the lowest free group; otherwise it
 * lets the user pick from the named sections. It records the picked name in RunState().ConfigName.
 */
#include "engine/config_sections.h"

#include <set>
#include <vector>

#include "compat/win/fold.h"
#include "compat/win/ini.h"
#include "engine/run_state.h"
#include "engine/engine_switches.h"
#include "engine/engine_ui.h"
#include "engine/text_utils.h"

namespace engine {

namespace {

struct ConfigSection {
    std::string section;
    int number = 1;
    std::string name;  // KonfigName, trimmed
};

int SectionNumber(std::string_view section) {
    // Up to three characters after the six-letter prefix. Example: "gvyxpc12" gives 12. A bare
    // prefix or a non-number falls back to the default 1 passed to StrToIntDef.
    std::string_view digits = section.size() > 6 ? section.substr(6, 3) : std::string_view();
    return StrToIntDef(digits, 1);
}

std::vector<ConfigSection> ListConfigSections(const std::string& ini) {
    std::vector<ConfigSection> out;
    for (const auto& section : win::GetPrivateProfileSectionNames(ini)) {
        // The prefix test ignores case because only the upper-cased first six characters are
        // compared.
        if (win::UpperCase(section.substr(0, 6)) != "GVYXPC") continue;
        ConfigSection s;
        s.section = section;
        s.number = SectionNumber(section);
        s.name = Trim(win::GetPrivateProfileString(section, "KonfigName", "", ini));
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

std::string OfficeIniPath() { return OfficeDirText() + std::string(kOfficeIniName); }

std::string ConfigSectionName(int group) { return std::string(kConfigSectionPrefix) + std::to_string(group); }

int FindConfigByName(std::string_view rawName) {
    const std::string name = Trim(rawName);
    const std::string ini = OfficeIniPath();
    const auto sections = ListConfigSections(ini);
    for (const auto& s : sections) {
        // An exact, case-sensitive match of the trimmed names; the first section in the file's
        // order wins.
        if (s.name == name) return s.number;
    }

    if (Ui().AskYesNo("Vámi zadaná konfigurace \"" + name + "\" neexistuje. Přejete si ji založit?", "Potvrzení")) {
        std::set<int> taken;
        for (const auto& s : sections) taken.insert(s.number);
        // Takes the lowest unused number. Example: with 1, 2 and 4 taken it creates 3. The result
        // of CreateConfigSection is not looked at.
        for (int n = 1; n <= kMaxConfigGroup; ++n) {
            if (taken.count(n)) continue;
            CreateConfigSection(n, name);
            return n;
        }
        Ui().ShowError("Konfiguraci nelze přidat. Start na implicitní konfiguraci.");
        return 1;
    }

    std::vector<std::string> names;
    std::vector<int> numbers;
    bool firstNamed = false;
    for (const auto& s : sections) {
        if (s.number == 1 && !s.name.empty()) firstNamed = true;
    }
    // When group 1 has no name, a default entry at index 0 stands for it; `numbers` stays
    // index-parallel to `names`.
    if (!firstNamed) {
        names.emplace_back(kDefaultConfigEntry);
        numbers.push_back(1);
    }
    for (const auto& s : sections) {
        if (s.name.empty()) continue;
        names.push_back(s.name);
        numbers.push_back(s.number);
    }
    auto choice = Ui().ChooseConfig(names);
    // No choice or an index outside the list counts as declined.
    if (!choice || *choice >= names.size()) return kConfigDeclined;
    if (!firstNamed && *choice == 0) {
        RunState().ConfigName.clear();
        return 1;
    }
    RunState().ConfigName = names[*choice];
    return numbers[*choice];
}

bool CreateConfigSection(int group, std::string_view name) {
    const std::string ini = OfficeIniPath();
    const std::string section = ConfigSectionName(group);
    return win::WritePrivateProfileString(section, "MainMode", "TCPIP", ini) &&
           win::WritePrivateProfileString(section, "SubMode", "MailVyx", ini) &&
           win::WritePrivateProfileString(section, "RunMainConfig", "0", ini) &&
           win::WritePrivateProfileString(section, "KonfigName", name, ini);
}

int ReadRunMainConfig(int group, bool& absent, bool& enabled) {
    const std::string ini = OfficeIniPath();
    const std::string section = ConfigSectionName(group);
    // A missing key reads as 1. Only -1 disables; 0, or an empty Submode or Mainmode, marks the
    // section absent.
    int value = win::GetPrivateProfileInt(section, "RunMainConfig", 1, ini);
    enabled = value != -1;
    absent = value == 0 || win::GetPrivateProfileString(section, "Submode", "", ini).empty() ||
             win::GetPrivateProfileString(section, "Mainmode", "", ini).empty();
    return value;
}

}  // namespace engine
