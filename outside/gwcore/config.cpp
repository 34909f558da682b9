/*
 * Keeps each gateway configuration record, together with its numbered text lines, in the office's
 * INI file. Reads load and parse the whole file on every call. Writes go through Update, which
 * re-reads the file under a lock, converts between Windows-1250 and UTF-8, applies one change and
 * writes the file back. A record is a fixed-size byte array, read and written through
 * little-endian and text-field helpers; it is stored as uppercase hex, or filled with defaults
 * when its section has no stored record. Most public entries first call Record with their name and
 * arguments; the read and write of a record then return any result that TakeResult yields instead
 * of doing the work.
 */
#include "outside/gwcore/config.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>

#include "common/codepage.h"
#include "compat/win/ini.h"
#include "compat/win/locked_update.h"
#include "compat/win/paths.h"
#include "outside/gwcore/stand_in.h"

namespace gwcore {
namespace {

// Holds only what SetDebugLevel last set, 0 until then; GetDebugLevel reads the file and never
// touches this value.
std::atomic<int> debugLevel{0};

// For example, number 3 gives section "gvyxpc3".
std::string SectionName(std::uint8_t number) { return "gvyxpc" + std::to_string(number); }

std::string IniFile(std::string_view officeDir) { return win::IncludeTrailingBackslash(officeDir) + "msvyx.ini"; }

// An empty optional means the file could not be loaded, and every reader then reports 0.
std::optional<win::IniDocument> Load(std::string_view officeDir) { return win::LoadIniFile(IniFile(officeDir)); }

// Changes the office's msvyx.ini under the file lock that every writer of it takes, so that the
// engine's and the console's writes in between are never lost.
bool Update(std::string_view officeDir, const std::function<void(win::IniDocument&)>& change) {
    auto path = win::NativePath(IniFile(officeDir));
    // No native path means the file is never touched and the update counts as failed.
    if (path.empty()) return false;
    auto err = win::UpdateFileLocked(path, [&](const std::optional<std::string>& content) -> std::optional<std::string> {
        // An absent file starts as an empty document, so the first write creates it.
        auto doc = win::IniDocument::Parse(content ? common::Cp1250ToUtf8(*content) : std::string());
        change(doc);
        return common::Utf8ToCp1250(doc.Render());
    });
    // True only when UpdateFileLocked reported no error.
    return !err;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int ReadLine(std::string_view kind, std::string_view officeDir, std::uint8_t number, std::uint8_t index,
             std::string& line) {
    auto ini = Load(officeDir);
    if (!ini) return 0;
    // The key joins kind and index: kind "LocalConfig" with index 4 reads key "LocalConfig4" in
    // section gvyxpc<number>.
    auto v = ini->Get(SectionName(number), std::string(kind) + std::to_string(index));
    // A missing file or key returns 0 and leaves `line` as it was.
    if (!v) return 0;
    line = common::CutChars(*v, kMaxConfigLine);
    return 1;
}

int WriteLine(std::string_view kind, std::string_view officeDir, std::uint8_t number, std::uint8_t index,
              std::string_view line) {
    // A line with a line break would become two keys.
    std::string clean(line.substr(0, line.find_first_of("\r\n")));
    // Gives 1 only when the locked update succeeded; the stored value is limited by CutChars to
    // kMaxConfigLine.
    return Update(officeDir, [&](win::IniDocument& ini) {
               ini.Set(SectionName(number), std::string(kind) + std::to_string(index),
                       common::CutChars(clean, kMaxConfigLine));
           })
               ? 1
               : 0;
}

}  // namespace

std::uint16_t Get16(ConstFaxGlob r, std::size_t o) { return static_cast<std::uint16_t>(r[o] | (r[o + 1] << 8)); }
std::uint32_t Get32(ConstFaxGlob r, std::size_t o) {
    // The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more never
    // shifts into an int's sign bit.
    return r[o] | (r[o + 1] << 8) | (r[o + 2] << 16) | (static_cast<std::uint32_t>(r[o + 3]) << 24);
}
void Put16(FaxGlob r, std::size_t o, std::uint16_t v) {
    r[o] = static_cast<std::uint8_t>(v);
    r[o + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(FaxGlob r, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string GetText(ConstFaxGlob r, std::size_t o, std::size_t room) {
    const char* p = reinterpret_cast<const char*>(r.data() + o);
    // strnlen stops at `room`, so a field with no NUL yields all of its `room` bytes.
    return common::Cp1250ToUtf8(std::string_view(p, strnlen(p, room)));
}

void PutText(FaxGlob r, std::size_t o, std::size_t room, std::string_view utf8) {
    // Converted first, so the limit below counts Windows-1250 bytes rather than UTF-8 bytes.
    std::string bytes = common::Utf8ToCp1250(utf8);
    std::memset(r.data() + o, 0, room);
    // At most room − 1 bytes are copied into the zeroed field, so it always ends in NUL; "ATZ" in
    // 11 bytes fills 3 and leaves 8 zeros.
    std::memcpy(r.data() + o, bytes.data(), std::min(bytes.size(), room - 1));
}

int GetFaxGlobSize() { return static_cast<int>(kFaxGlobSize); }

namespace {
void FillDefaults(FaxGlob r) {
    // Every byte not set below, including the mode field and the configuration number, stays 0.
    std::fill(r.begin(), r.end(), std::uint8_t{0});
    PutText(r, kResetCommandOffset, 11, "ATZ");
    Put16(r, kActivationIntervalOffset, 60);
    Put16(r, kQueueIntervalOffset, 5);
    Put16(r, kRingsOffset, 2);
    Put16(r, kMaxAttemptsOffset, 3);
    r[kIncompleteDaysOffset] = 7;
    r[kWorkDaysOffset] = 7;
    PutText(r, kInitCommandOffset, 53, "ATQ0E1V1");
    Put16(r, kMessagesOffset, 3);
    Put32(r, kComSpeedOffset, 57600);
    Put16(r, kFaxResolutionOffset, 1);
    r[kSendSpeedOffset] = 255;
    r[kReceiveSpeedOffset] = 255;
    Put16(r, kSocksPortOffset, 1080);
    Put16(r, kGammaLinkBoardOffset, 1);
    Put32(r, kCapiControllerOffset, 1);
    Put16(r, kHttpProxyPortOffset, 8080);
}
}  // namespace

void SetFaxGlobDefaults(FaxGlob r) {
    Record("SetFaxGlobDefaults");
    // GateReadConfiguration calls FillDefaults directly, so reading defaults never appears as a
    // SetFaxGlobDefaults call.
    FillDefaults(r);
}

int GateReadConfiguration(FaxGlob record, std::string_view officeDir, std::uint8_t number) {
    Record("GateReadConfiguration", officeDir, static_cast<int>(number));
    if (auto forced = TakeResult("GateReadConfiguration")) return static_cast<int>(*forced);
    auto ini = Load(officeDir);
    std::string section = SectionName(number);
    // A missing file or section returns 0 and leaves the record untouched.
    if (!ini || !ini->HasSection(section)) return 0;
    auto stored = ini->Get(section, "GateConfig");
    if (!stored || stored->empty()) {
        // A section with no stored record, or an empty one, reads as the defaults, adjusted by
        // MainMode, KonfigName and the number.
        FillDefaults(record);
        auto mainMode = ini->Get(section, "MainMode");
        if (mainMode && *mainMode == "TCPIP") Put16(record, kModeOffset, kModeTCPIP);
        if (auto name = ini->Get(section, "KonfigName")) PutText(record, kConfigNameOffset, 260, *name);
        record[kNumberOffset] = number;
        return 1;
    }
    // The stored value must be exactly 2 × 4156 = 8312 characters long.
    if (stored->size() != kFaxGlobSize * 2) return 0;
    // Digits are decoded into a separate array first, so a bad digit partway through leaves the
    // caller's record unchanged.
    std::array<std::uint8_t, kFaxGlobSize> bytes{};
    for (std::size_t i = 0; i < kFaxGlobSize; ++i) {
        int hi = HexValue((*stored)[2 * i]), lo = HexValue((*stored)[2 * i + 1]);
        if (hi < 0 || lo < 0) return 0;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return 1;
}

int GateWriteConfiguration(ConstFaxGlob record, std::string_view officeDir, std::uint8_t number) {
    Record("GateWriteConfiguration", officeDir, static_cast<int>(number));
    if (auto forced = TakeResult("GateWriteConfiguration")) return static_cast<int>(*forced);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(kFaxGlobSize * 2);
    for (std::uint8_t b : record) {
        // High nibble first, in uppercase: byte 0x3C becomes "3C", which HexValue decodes back to
        // 3 × 16 + 12.
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    std::string section = SectionName(number);
    // Any mode other than kModeTCPIP (6) is written as "MODEM".
    std::string mode = Get16(record, kModeOffset) == kModeTCPIP ? "TCPIP" : "MODEM";
    return Update(officeDir, [&](win::IniDocument& ini) {
               // A configuration written here exists from now on: its number counts as taken.
               if (ini.Get(section, "SubMode").value_or("").empty()) ini.Set(section, "SubMode", "MailVyx");
               // MainMode is only filled when empty, while GateConfig is overwritten on every
               // write.
               if (ini.Get(section, "MainMode").value_or("").empty()) ini.Set(section, "MainMode", mode);
               ini.Set(section, "GateConfig", hex);
           })
               ? 1
               : 0;
}

int GateReadLocalConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index, std::string& line) {
    Record("GateReadLocalConfig", officeDir, static_cast<int>(number), static_cast<int>(index));
    return ReadLine("LocalConfig", officeDir, number, index, line);
}

int GateReadSMSScriptConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index, std::string& line) {
    Record("GateReadSMSScriptConfig", officeDir, static_cast<int>(number), static_cast<int>(index));
    return ReadLine("SMSScript", officeDir, number, index, line);
}

int GateWriteLocalConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index, std::string_view line) {
    Record("GateWriteLocalConfig", officeDir, static_cast<int>(number), static_cast<int>(index), line);
    return WriteLine("LocalConfig", officeDir, number, index, line);
}

int GateWriteSMSScriptConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index,
                             std::string_view line) {
    Record("GateWriteSMSScriptConfig", officeDir, static_cast<int>(number), static_cast<int>(index), line);
    return WriteLine("SMSScript", officeDir, number, index, line);
}

std::uint32_t GetBufferCRC(std::uint32_t length, std::uint32_t start, const std::uint8_t* buffer) {
    // Built once, on the first call, and shared by all later calls.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = start;
    // A null buffer or zero length processes no bytes, so the result is ~start; a start of
    // 0xFFFFFFFF then gives 0.
    for (std::uint32_t i = 0; buffer && i < length; ++i) crc = table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void SetDebugLevel(int level) {
    Record("SetDebugLevel", level);
    debugLevel = level;
}

int GetDebugLevel(std::string_view officeDir) {
    Record("GetDebugLevel", officeDir);
    // Reads the file on every call and falls back to 0 when there is no such key.
    return win::GetPrivateProfileInt("gvyxdebug", "DebugLevel", 0, IniFile(officeDir));
}

int CurrentDebugLevel() { return debugLevel.load(); }

}  // namespace gwcore
