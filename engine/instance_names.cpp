/*
 * Builds the texts that name a server instance from its office name and configuration group. The
 * service name, display name and file version are built once and then kept in one mutex-guarded
 * cache until ResetInstanceNames. Captions and gateway texts are built afresh on each call.
 */
#include "engine/instance_names.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "common/codepage.h"
#include "compat/win/version.h"
#include "engine/text_utils.h"

namespace engine {
namespace {

struct Cache {
    std::mutex lock;
    std::optional<std::string> serviceName;
    std::optional<std::string> displayName;
    std::string fileVersion;
};

Cache& Names() {
    static Cache cache;
    return cache;
}

// Under the lock the first stored value wins. Later calls still build a text but drop it.
std::string Kept(std::optional<std::string>& slot, std::string built) {
    std::lock_guard lock(Names().lock);
    if (!slot) slot = std::move(built);
    return *slot;
}

// The service names are kept in texts of this many characters.
constexpr std::size_t kMaxServiceNameChars = 255;

bool IsBoundary(char ch) { return ch == ' ' || ch == ':'; }

}  // namespace

// Without a given path the running module's file is used. The version value is cut to 100
// characters. An empty result marks the cache as unfilled, so a file with no version is queried
// again on every call.
std::string GetServerFileVersion(const std::filesystem::path& programFile) {
    std::lock_guard lock(Names().lock);
    if (Names().fileVersion.empty()) {
        const auto file = programFile.empty() ? win::GetModuleFileName() : programFile;
        Names().fileVersion = common::CutChars(
            win::QueryVersionValue(file, "\\StringFileInfo\\040904E4\\FileVersion").value_or(""), 100);
    }
    return Names().fileVersion;
}

// Office "POSTA" in group 3 gives "mxhubldr_on_POSTA_3"; in group 1 it gives "mxhubldr_on_POSTA".
std::string BuildNTServiceName(std::string_view officeName, int configGroup) {
    std::string name = "mxhubldr_on_" + std::string(officeName);
    if (configGroup != 1) name += "_" + std::to_string(configGroup);
    return common::CutChars(name, kMaxServiceNameChars);
}

std::string BuildNTServiceDisplayName(std::string_view officeName, int configGroup) {
    std::string name = "MailVyx MESSAGING SERVER na " + std::string(officeName);
    if (configGroup != 1) name += ", konfigurace č." + std::to_string(configGroup);
    return common::CutChars(name, kMaxServiceNameChars);
}

std::string GetNTServiceName(std::string_view officeName, int configGroup) {
    return Kept(Names().serviceName, BuildNTServiceName(officeName, configGroup));
}

std::string GetNTServiceDisplayName(std::string_view officeName, int configGroup) {
    return Kept(Names().displayName, BuildNTServiceDisplayName(officeName, configGroup));
}

void ResetInstanceNames() {
    std::lock_guard lock(Names().lock);
    Names().serviceName.reset();
    Names().displayName.reset();
    Names().fileVersion.clear();
}

std::string GetConfigCaption(std::string_view configName, int configGroup) {
    // Trim only decides blankness. A name with blanks around it is returned with them. Group 2
    // with a blank name gives "konfigurace #2".
    if (!Trim(configName).empty()) return std::string(configName);
    if (configGroup == 1) return {};
    return "konfigurace #" + std::to_string(configGroup);
}

std::string GetInstanceCaption(std::string_view officeName, std::string_view configCaption) {
    std::string caption(officeName);
    if (!configCaption.empty()) caption += "/" + std::string(configCaption);
    return caption;
}

std::string MainWindowTitle(std::string_view instanceCaption) {
    return "MailVyx MESSAGING SERVER (" + std::string(instanceCaption) + ")";
}

// Names follow the table's order, not bit order: flags 0x3 give "MailVyx,Fax". Both SMS bits are
// named "SMS", so 0x300 gives "SMS,SMS".
std::string GateServicesToText(std::uint32_t serviceFlags) {
    static const std::pair<std::uint32_t, const char*> kNames[] = {
        {kGateMailVyx, "MailVyx"}, {kGateFax, "Fax"},   {kGateZModem, "ZModem"},
        {kGateLAN1, "LAN1"},       {kGateLAN2, "LAN2"}, {kGateVoice, "Hlas"},
        {kGateSMS, "SMS"},         {kGateSMS2, "SMS"},  {kGateFaxAPI, "FaxAPI"},
    };
    std::string text;
    for (const auto& [bit, name] : kNames) {
        if (!(serviceFlags & bit)) continue;
        if (!text.empty()) text += ",";
        text += name;
    }
    return text;
}

std::string GetGateConfigCaption(const GateCaptionInput& in) {
    std::string device;
    switch (in.connectionMode) {
    // Mode 0 names the TAPI device when there is one, else the COM port like mode 2.
    case 0: device = in.tapiDevice ? in.tapiDeviceName : "COM" + in.comPortDigits; break;
    case 2: device = "COM" + in.comPortDigits; break;
    case 3: device = "LAN/WAN"; break;
    case 5: device = "CAPI"; break;
    case 6: device = "TCP/IP"; break;
    case 8: device = "GAMMALINK"; break;
    // An unlisted mode leaves the device empty: mode 4 with flags 0x1 and number 7 gives "Fax-
    // [ID07]".
    default: break;
    }
    char number[16];
    // %02d pads to two digits but never cuts: 7 gives "07", 123 stays "123".
    std::snprintf(number, sizeof number, "%02d", in.configNumber);
    return GateServicesToText(in.serviceFlags) + "-" + device + " [ID" + number + "]";
}

bool HasListWord(std::string_view list, std::string_view word) {
    if (word.empty()) return false;
    // Each occurrence is checked in turn. The search resumes one past its start, so a match inside
    // a longer item does not hide a later whole one. In "XABC ABC" the word "ABC" fails at 1 and
    // matches at 5.
    for (std::size_t pos = list.find(word); pos != std::string_view::npos; pos = list.find(word, pos + 1)) {
        const std::size_t end = pos + word.size();
        const bool before = pos == 0 || IsBoundary(list[pos - 1]);
        const bool after = end == list.size() || IsBoundary(list[end]);
        if (before && after) return true;
    }
    return false;
}

}  // namespace engine
