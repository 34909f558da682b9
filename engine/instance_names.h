#pragma once
// Names and captions of a server instance: several copies may serve different post offices or different
// configuration groups of one office on one computer, and these texts tell them apart (NT service name
// and display name, window captions, gateway configuration captions).
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

std::string BuildNTServiceName(std::string_view officeName, int configGroup);
std::string BuildNTServiceDisplayName(std::string_view officeName, int configGroup);
// Built on the first call and kept for the whole run, so the office and group of that call stay in force.
std::string GetNTServiceName(std::string_view officeName, int configGroup);
std::string GetNTServiceDisplayName(std::string_view officeName, int configGroup);
void ResetInstanceNames();  // test fixtures

// The configuration's name when it is not blank (returned as stored); else "" for group 1 and
// "konfigurace #" + group for the others.
std::string GetConfigCaption(std::string_view configName, int configGroup);
// Office name, plus "/" + the configuration caption when there is one.
std::string GetInstanceCaption(std::string_view officeName, std::string_view configCaption);
// "MailVyx MESSAGING SERVER (" + instance caption + ")", the main window's and the application's title.
std::string MainWindowTitle(std::string_view instanceCaption);

// Gateway service bits.
inline constexpr std::uint32_t kGateMailVyx = 0x2;
inline constexpr std::uint32_t kGateFax = 0x1;
inline constexpr std::uint32_t kGateZModem = 0x4;
inline constexpr std::uint32_t kGateLAN1 = 0x10;
inline constexpr std::uint32_t kGateLAN2 = 0x8000;
inline constexpr std::uint32_t kGateVoice = 0x80;
inline constexpr std::uint32_t kGateSMS = 0x100;
inline constexpr std::uint32_t kGateSMS2 = 0x200;
inline constexpr std::uint32_t kGateFaxAPI = 0x10000;

// Names of the set service bits joined by ",".
std::string GateServicesToText(std::uint32_t serviceFlags);

// What the caption of a gateway configuration is made of.
struct GateCaptionInput {
    std::uint32_t serviceFlags = 0;
    int connectionMode = 0;
    bool tapiDevice = false;        // mode 0: the device is a TAPI device
    std::string tapiDeviceName;     // its name for the record's permanent device identifier
    std::string comPortDigits;      // the record's COM port number as text
    int configNumber = 0;
};
// services + "-" + device + " [ID" + number with at least two digits + "]".
std::string GetGateConfigCaption(const GateCaptionInput& in);

// True when `word` stands in `list` as a whole item, bounded by the list's ends, blanks or colons.
bool HasListWord(std::string_view list, std::string_view word);

}  // namespace engine
