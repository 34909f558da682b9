#pragma once
// The gateway core's configurations: one 4156-byte record per configuration N, kept in section
// [gvyxpc<N>] of the post office's "msvyx.ini" together with its local-configuration and SMS-script
// lines. The record is stored as key GateConfig, two hexadecimal digits per byte; lines as LocalConfig<i>
// and SMSScript<i>. A section that exists without a stored record reads as the defaults (that is what a
// newly created server configuration holds); a missing section does not read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gwcore {

inline constexpr std::size_t kFaxGlobSize = 4156;
inline constexpr std::size_t kMaxConfigLine = 280;  // a line buffer holds 281 bytes with its NUL

// Record fields that the core itself fills or reads.
inline constexpr std::size_t kResetCommandOffset = 11;
inline constexpr std::size_t kActivationIntervalOffset = 22;  // 16-bit, seconds
inline constexpr std::size_t kQueueIntervalOffset = 26;       // 16-bit, minutes
inline constexpr std::size_t kRingsOffset = 30;
inline constexpr std::size_t kMaxAttemptsOffset = 32;
inline constexpr std::size_t kIncompleteDaysOffset = 36;
inline constexpr std::size_t kWorkDaysOffset = 37;
inline constexpr std::size_t kModeOffset = 40;  // 16-bit connection mode
inline constexpr std::size_t kNumberOffset = 42;
inline constexpr std::size_t kInitCommandOffset = 44;
inline constexpr std::size_t kMessagesOffset = 170;
inline constexpr std::size_t kServiceFlagsOffset = 176;  // 32-bit
inline constexpr std::size_t kComSpeedOffset = 181;      // 32-bit
inline constexpr std::size_t kFaxResolutionOffset = 246;
inline constexpr std::size_t kSendSpeedOffset = 261;
inline constexpr std::size_t kReceiveSpeedOffset = 335;
inline constexpr std::size_t kSocksPortOffset = 1031;
inline constexpr std::size_t kConfigNameOffset = 1033;  // 260 bytes
inline constexpr std::size_t kGammaLinkBoardOffset = 3332;
inline constexpr std::size_t kCapiControllerOffset = 3334;
inline constexpr std::size_t kHttpProxyPortOffset = 3853;
inline constexpr std::uint16_t kModeTCPIP = 6;

using FaxGlob = std::span<std::uint8_t, kFaxGlobSize>;
using ConstFaxGlob = std::span<const std::uint8_t, kFaxGlobSize>;

int GetFaxGlobSize();
void SetFaxGlobDefaults(FaxGlob record);
// 1 when read.
int GateReadConfiguration(FaxGlob record, std::string_view officeDir, std::uint8_t number);
// 1 when written.
int GateWriteConfiguration(ConstFaxGlob record, std::string_view officeDir, std::uint8_t number);
// 1 when line `index` exists (it may be empty).
int GateReadLocalConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index, std::string& line);
int GateReadSMSScriptConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index, std::string& line);
int GateWriteLocalConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index, std::string_view line);
int GateWriteSMSScriptConfig(std::string_view officeDir, std::uint8_t number, std::uint8_t index,
                             std::string_view line);
// CRC-32 (the common reflected polynomial) of the buffer, starting from `start`; the caller passes -1.
std::uint32_t GetBufferCRC(std::uint32_t length, std::uint32_t start, const std::uint8_t* buffer);

void SetDebugLevel(int level);
// The level configured for the office ([gvyxdebug] DebugLevel of "msvyx.ini", 0 when none).
int GetDebugLevel(std::string_view officeDir);
int CurrentDebugLevel();

// Little-endian field access on a record.
std::uint16_t Get16(ConstFaxGlob record, std::size_t offset);
std::uint32_t Get32(ConstFaxGlob record, std::size_t offset);
void Put16(FaxGlob record, std::size_t offset, std::uint16_t value);
void Put32(FaxGlob record, std::size_t offset, std::uint32_t value);
// A zero-terminated Windows-1250 text field of `room` bytes, in UTF-8.
std::string GetText(ConstFaxGlob record, std::size_t offset, std::size_t room);
void PutText(FaxGlob record, std::size_t offset, std::size_t room, std::string_view utf8);

}  // namespace gwcore
