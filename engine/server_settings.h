/*
 * Defines the byte layout of the server settings record: a fixed offset for each field, with its
 * width given by the type of the matching TServerSettings member, texts in fixed-width slots and
 * week matrices of 336 bytes. The offsets are packed with no padding, so a one-byte field moves
 * every later offset by one. server_settings.cpp walks these offsets in one list for both reading
 * and writing. TServerSettings holds the decoded fields together with the Image they came from.
 * Small helpers give matrix positions, flag tests, option bits and the default for the relay check
 * time.
 */
#pragma once
// The engine's server settings record, stored whole as block 2 of the configuration block file. It is
// read and written field by field at fixed offsets; the bytes of the stored record are kept beside the
// fields, so a record read, changed in one field and written again differs from the stored one only in
// that field (texts keep whatever followed their terminator, flags keep a stored 1 as 1).
//
// Conventions: a 32-bit flag is -1 on and 0 off, and any non-zero value counts as on; IPv4 addresses have
// the first octet in the low byte, 0 meaning all interfaces; texts are Windows-1250 in the record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/record.h"

namespace engine {

// The last field, StatFileDays, starts at 5255 and is 4 bytes wide, so the record ends at 5259.
inline constexpr std::size_t kServerSettingsSize = 5259;

// Week time-restriction matrix: 7 days (Monday first) by 48 half-hours, non-zero allows.
inline constexpr std::size_t kDaysPerWeek = 7;
// Each matrix is 7 x 48 = 336 bytes, the spacing seen between matrix offsets, e.g. 340 to 676.
inline constexpr std::size_t kHalfHoursPerDay = 48;
inline constexpr std::size_t kTimeMatrixSize = kDaysPerWeek * kHalfHoursPerDay;
using TimeMatrix = std::array<std::uint8_t, kTimeMatrixSize>;
// day 0 = Monday ... 6 = Sunday.
inline std::size_t TimeMatrixIndex(int day, int hour, int minute) {
    // Example: Wednesday (day 2) at 13:45 gives 2 * 48 + 825 / 30 = 96 + 27 = 123. Nothing is
    // checked: day must be 0 to 6, hour 0 to 23 and minute 0 to 59, or the index lands in another
    // day or past the matrix.
    return static_cast<std::size_t>(day) * kHalfHoursPerDay + static_cast<std::size_t>((hour * 60 + minute) / 30);
}

// A one-byte flag stored as 1 and a 32-bit flag stored as -1 both count as on.
inline bool IsOn(std::int32_t flag) { return flag != 0; }
// The values written for 32-bit flags.
inline constexpr std::int32_t kOn = -1;
inline constexpr std::int32_t kOff = 0;

// States of a service in the services list.
inline constexpr std::int32_t kServiceUnset = 0;
// The *ServiceState fields hold one of these. A zero-filled record gives kServiceUnset.
inline constexpr std::int32_t kServiceOn = 1;
inline constexpr std::int32_t kServiceOff = 2;
inline constexpr std::int32_t kServiceRemoved = 3;

// SMTPOptions bits.
inline constexpr std::uint32_t kSMTPAcceptInvalidLocal = 0x1;
// SMTPOptions is a mask, so several bits can be on at once, e.g. 0x88 is relay for all together
// with the antispam list check.
inline constexpr std::uint32_t kSMTPRelayFaxes = 0x4;
inline constexpr std::uint32_t kSMTPRelayForAll = 0x8;
inline constexpr std::uint32_t kSMTPRejectBlankSender = 0x20;
inline constexpr std::uint32_t kSMTPCarried40 = 0x40;
inline constexpr std::uint32_t kSMTPCheckAntispamList = 0x80;
inline constexpr std::uint32_t kSMTPDoNotSendQueue = 0x200;

// AntivirusOptions bits.
inline constexpr std::uint32_t kAVCheckMail = 1;
// AntivirusOptions is a mask of these, e.g. 24 sets both include bits.
inline constexpr std::uint32_t kAVCarried2 = 2;
inline constexpr std::uint32_t kAVNotifyRecipients = 4;
inline constexpr std::uint32_t kAVIncludeForAll = 8;
inline constexpr std::uint32_t kAVIncludeForAdmins = 16;

// A DialForPOP3Mail value that means "not yet set".
inline constexpr std::int32_t kPOP3DialUnset = -13;

namespace settings_offset {
// Byte offsets from the start of the record. The gap to the next offset is the field's width: 4
// for 32-bit numbers, flags and IPv4 addresses, 2 for the uint16_t ports, 1 for byte fields, a
// Size constant for texts and kTimeMatrixSize for matrices.
inline constexpr std::size_t kLogToFile = 0;
inline constexpr std::size_t kSMTPLogEnabled = 4;
inline constexpr std::size_t kReservedA = 8;
inline constexpr std::size_t kPOP3LogEnabled = 12;
inline constexpr std::size_t kDialUpLogEnabled = 16;
inline constexpr std::size_t kLogFileDays = 20;
inline constexpr std::size_t kUseSmartHost = 24;
// SmartHost fills bytes 28 to 283, as its Size constant below gives.
inline constexpr std::size_t kSmartHost = 28;
inline constexpr std::size_t kSmartHostSize = 256;
inline constexpr std::size_t kDNSServer1 = 284;
inline constexpr std::size_t kDNSServer2 = 288;
inline constexpr std::size_t kQueueScanInterval = 292;
inline constexpr std::size_t kSendingInterval = 296;
inline constexpr std::size_t kMaxTryingInterval = 300;
inline constexpr std::size_t kSocksServerOn = 304;
inline constexpr std::size_t kReservedB = 308;
inline constexpr std::size_t kDialUpOn = 312;
inline constexpr std::size_t kReservedC = 316;
inline constexpr std::size_t kDialOnDemand = 320;
inline constexpr std::size_t kOnDemandIdleMinutes = 324;
inline constexpr std::size_t kDialPeriodically = 328;
inline constexpr std::size_t kDialPeriodMinutes = 332;
inline constexpr std::size_t kDialPeriodMinimumMinutes = 336;
// A matrix slot: 340 + 336 = 676, where DialUpEntry begins.
inline constexpr std::size_t kPermanentDialTimes = 340;
inline constexpr std::size_t kDialUpEntry = 676;
inline constexpr std::size_t kDialUpEntrySize = 256;
inline constexpr std::size_t kDialUpUserName = 932;
inline constexpr std::size_t kDialUpUserNameSize = 256;
inline constexpr std::size_t kDialUpPassword = 1188;
inline constexpr std::size_t kDialUpPasswordSize = 256;
inline constexpr std::size_t kSendDirect = 1444;
inline constexpr std::size_t kLogBufferLines = 1448;
inline constexpr std::size_t kReservedG = 1452;
inline constexpr std::size_t kWWWLogEnabled = 1456;
inline constexpr std::size_t kSMTPServerOn = 1460;
inline constexpr std::size_t kLayoutConverted = 1464;
inline constexpr std::size_t kDialPermanently = 1468;
// Two matrices back to back: 1472 + 336 = 1808.
inline constexpr std::size_t kPeriodicDialTimes = 1472;
inline constexpr std::size_t kOnDemandDialTimes = 1808;
inline constexpr std::size_t kDialForMail = 2144;
inline constexpr std::size_t kMailDialTimes = 2148;
inline constexpr std::size_t kMailDialMinimumMessages = 2484;
inline constexpr std::size_t kMailDialMaxAgeMinutes = 2488;
inline constexpr std::size_t kNSOn = 2492;
inline constexpr std::size_t kPOP3ServerOn = 2496;
inline constexpr std::size_t kETRNOnConnect = 2500;
inline constexpr std::size_t kNSLogEnabled = 2504;
inline constexpr std::size_t kSMTPServerIP = 2508;
inline constexpr std::size_t kPOP3ServerIP = 2512;
inline constexpr std::size_t kDHCPServerOn = 2516;
inline constexpr std::size_t kDHCPServerIP = 2520;
inline constexpr std::size_t kRealAudioProxyOn = 2524;
inline constexpr std::size_t kMaxOutSMTPConnections = 2528;
inline constexpr std::size_t kUsePresetRoutes = 2532;
inline constexpr std::size_t kConfigAdminOnly = 2536;
// 41-byte texts: 2540 + 41 = 2581, and 2581 + 41 = 2622.
inline constexpr std::size_t kAdminUser = 2540;
inline constexpr std::size_t kAdminUserSize = 41;
inline constexpr std::size_t kAdminPassword = 2581;
inline constexpr std::size_t kAdminPasswordSize = 41;
// Two-byte ports, so RealAudioPort starts at 2624 and DHCPLogEnabled at 2626.
inline constexpr std::size_t kSocksPort = 2622;
inline constexpr std::size_t kRealAudioPort = 2624;
inline constexpr std::size_t kDHCPLogEnabled = 2626;
inline constexpr std::size_t kReservedD = 2630;
inline constexpr std::size_t kSMTPOptions = 2634;
// One byte wide, so the 32-bit fields after it no longer start at multiples of 4.
inline constexpr std::size_t kReturnToAutomaticDialUp = 2638;
inline constexpr std::size_t kReturnToAutomaticDialUpTime = 2639;
inline constexpr std::size_t kDialForFaxes = 2643;
inline constexpr std::size_t kFaxDialTimes = 2647;
inline constexpr std::size_t kFaxDialMinimumCount = 2983;
inline constexpr std::size_t kFaxDialMaxAgeMinutes = 2987;
inline constexpr std::size_t kNoDialForDNS = 2991;
inline constexpr std::size_t kRemoteLoginMode = 2995;
// Two one-byte flags, at 2999 and 3000, before the 256-byte VPN texts.
inline constexpr std::size_t kUseIPFilterForRelay = 2999;
inline constexpr std::size_t kUseVPNConnection = 3000;
inline constexpr std::size_t kVPNEntry = 3001;
inline constexpr std::size_t kVPNEntrySize = 256;
inline constexpr std::size_t kVPNUserName = 3257;
inline constexpr std::size_t kVPNUserNameSize = 256;
inline constexpr std::size_t kVPNPassword = 3513;
inline constexpr std::size_t kVPNPasswordSize = 256;
// Two one-byte fields, at 3769 and 3770.
inline constexpr std::size_t kRunOnConnectBatch = 3769;
inline constexpr std::size_t kVerifyRelayByPOP3 = 3770;
inline constexpr std::size_t kVerifyRelayByPOP3Minutes = 3771;
inline constexpr std::size_t kSMTPServiceState = 3775;
inline constexpr std::size_t kProxyServiceState = 3779;
inline constexpr std::size_t kWWWServiceState = 3783;
inline constexpr std::size_t kSSLWWWServiceState = 3787;
inline constexpr std::size_t kDHCPServiceState = 3791;
inline constexpr std::size_t kPOP3ServiceState = 3795;
inline constexpr std::size_t kLDAPServiceState = 3799;
inline constexpr std::size_t kReservedE = 3803;
// 261-byte texts: 3807 + 261 = 4068, and 4068 + 261 = 4329.
inline constexpr std::size_t kLDAPAdminDN = 3807;
inline constexpr std::size_t kLDAPAdminDNSize = 261;
inline constexpr std::size_t kLDAPAdminPassword = 4068;
inline constexpr std::size_t kLDAPAdminPasswordSize = 261;
// One byte at 4329, then a 32-bit interval at 4330.
inline constexpr std::size_t kSendETRNPeriodically = 4329;
inline constexpr std::size_t kETRNIntervalMinutes = 4330;
inline constexpr std::size_t kETRNServer = 4334;
inline constexpr std::size_t kETRNServerSize = 256;
inline constexpr std::size_t kETRNArgument = 4590;
inline constexpr std::size_t kETRNArgumentSize = 256;
// SMTPPort and POP3Port take 4 bytes each, unlike the two-byte SOCKS and RealAudio ports.
inline constexpr std::size_t kSMTPPort = 4846;
inline constexpr std::size_t kPOP3Port = 4850;
inline constexpr std::size_t kDialUpServiceState = 4854;
inline constexpr std::size_t kSSLPOP3ServerOn = 4858;
inline constexpr std::size_t kSSLPOP3ServerIP = 4862;
inline constexpr std::size_t kSSLPOP3Port = 4866;
inline constexpr std::size_t kSSLSMTPServerOn = 4870;
inline constexpr std::size_t kSSLSMTPServerIP = 4874;
inline constexpr std::size_t kSSLSMTPPort = 4878;
inline constexpr std::size_t kDialForPOP3Mail = 4882;
inline constexpr std::size_t kPOP3MailDialTimes = 4886;
inline constexpr std::size_t kProxyLogEnabled = 5222;
inline constexpr std::size_t kLDAPLogEnabled = 5226;
// Twelve one-byte log fields, from 5230 to 5241.
inline constexpr std::size_t kSMTPLogFlags = 5230;
inline constexpr std::size_t kReservedF = 5231;
inline constexpr std::size_t kPOP3LogFlags = 5232;
inline constexpr std::size_t kDialUpLogFlags = 5233;
inline constexpr std::size_t kWWWLogFlags = 5234;
inline constexpr std::size_t kNSLogFlags = 5235;
inline constexpr std::size_t kDHCPLogFlags = 5236;
inline constexpr std::size_t kProxyLogFlags = 5237;
inline constexpr std::size_t kLDAPLogFlags = 5238;
inline constexpr std::size_t kW3CAccessLog = 5239;
inline constexpr std::size_t kW3CProxyLog = 5240;
inline constexpr std::size_t kW3CCacheLog = 5241;
inline constexpr std::size_t kAntivirusOptions = 5242;
// A 9-byte text, from 5246 to 5254.
inline constexpr std::size_t kAntivirusNotifyUser = 5246;
inline constexpr std::size_t kAntivirusNotifyUserSize = 9;
// The last field, whose 4 bytes end at kServerSettingsSize.
inline constexpr std::size_t kStatFileDays = 5255;
}  // namespace settings_offset

// Members map one to one onto settings_offset. The member's type picks the width that is read and
// written, so changing a type without moving the offsets shifts or overlaps bytes. The
// initializers here are all zero or empty; SetDefaultSettings supplies the real defaults.
struct TServerSettings {
    std::int32_t LogToFile{};
    std::int32_t SMTPLogEnabled{};
    std::int32_t ReservedA{};
    std::int32_t POP3LogEnabled{};
    std::int32_t DialUpLogEnabled{};
    std::int32_t LogFileDays{};
    std::int32_t UseSmartHost{};
    std::string SmartHost;
    std::uint32_t DNSServer1{};
    std::uint32_t DNSServer2{};
    std::int32_t QueueScanInterval{};
    std::int32_t SendingInterval{};
    std::int32_t MaxTryingInterval{};
    std::int32_t SocksServerOn{};
    std::int32_t ReservedB{};
    std::int32_t DialUpOn{};
    std::int32_t ReservedC{};
    std::int32_t DialOnDemand{};
    std::int32_t OnDemandIdleMinutes{};
    std::int32_t DialPeriodically{};
    std::int32_t DialPeriodMinutes{};
    std::int32_t DialPeriodMinimumMinutes{};
    // A value-initialized record allows no half-hour in any matrix.
    TimeMatrix PermanentDialTimes{};
    std::string DialUpEntry;
    std::string DialUpUserName;
    std::string DialUpPassword;
    std::int32_t SendDirect{};
    std::int32_t LogBufferLines{};
    std::int32_t ReservedG{};
    std::int32_t WWWLogEnabled{};
    std::int32_t SMTPServerOn{};
    std::int32_t LayoutConverted{};
    std::int32_t DialPermanently{};
    TimeMatrix PeriodicDialTimes{};
    TimeMatrix OnDemandDialTimes{};
    std::int32_t DialForMail{};
    TimeMatrix MailDialTimes{};
    std::int32_t MailDialMinimumMessages{};
    std::int32_t MailDialMaxAgeMinutes{};
    std::int32_t NSOn{};
    std::int32_t POP3ServerOn{};
    std::int32_t ETRNOnConnect{};
    std::int32_t NSLogEnabled{};
    std::uint32_t SMTPServerIP{};
    std::uint32_t POP3ServerIP{};
    std::int32_t DHCPServerOn{};
    std::uint32_t DHCPServerIP{};
    std::int32_t RealAudioProxyOn{};
    std::int32_t MaxOutSMTPConnections{};
    std::int32_t UsePresetRoutes{};
    std::int32_t ConfigAdminOnly{};
    std::string AdminUser;
    std::string AdminPassword;
    // uint16_t, so the two-byte overloads are used for both ports.
    std::uint16_t SocksPort{};
    std::uint16_t RealAudioPort{};
    std::int32_t DHCPLogEnabled{};
    std::int32_t ReservedD{};
    std::uint32_t SMTPOptions{};
    // A one-byte field. Its on value is 1, which IsOn accepts like any non-zero value.
    std::uint8_t ReturnToAutomaticDialUp{};
    std::int32_t ReturnToAutomaticDialUpTime{};
    std::int32_t DialForFaxes{};
    TimeMatrix FaxDialTimes{};
    std::int32_t FaxDialMinimumCount{};
    std::int32_t FaxDialMaxAgeMinutes{};
    std::int32_t NoDialForDNS{};
    std::int32_t RemoteLoginMode{};
    std::uint8_t UseIPFilterForRelay{};
    std::uint8_t UseVPNConnection{};
    std::string VPNEntry;
    std::string VPNUserName;
    std::string VPNPassword;
    std::uint8_t RunOnConnectBatch{};
    std::uint8_t VerifyRelayByPOP3{};
    std::int32_t VerifyRelayByPOP3Minutes{};
    std::int32_t SMTPServiceState{};
    std::int32_t ProxyServiceState{};
    std::int32_t WWWServiceState{};
    std::int32_t SSLWWWServiceState{};
    std::int32_t DHCPServiceState{};
    std::int32_t POP3ServiceState{};
    std::int32_t LDAPServiceState{};
    std::int32_t ReservedE{};
    std::string LDAPAdminDN;
    std::string LDAPAdminPassword;
    std::uint8_t SendETRNPeriodically{};
    std::int32_t ETRNIntervalMinutes{};
    std::string ETRNServer;
    std::string ETRNArgument;
    // int32_t, because the slot is 4 bytes, although a port fits in 16 bits.
    std::int32_t SMTPPort{};
    std::int32_t POP3Port{};
    std::int32_t DialUpServiceState{};
    std::int32_t SSLPOP3ServerOn{};
    std::uint32_t SSLPOP3ServerIP{};
    std::int32_t SSLPOP3Port{};
    std::int32_t SSLSMTPServerOn{};
    std::uint32_t SSLSMTPServerIP{};
    std::int32_t SSLSMTPPort{};
    // kPOP3DialUnset until FillMissingPOP3Dialing has run.
    std::int32_t DialForPOP3Mail{};
    TimeMatrix POP3MailDialTimes{};
    std::int32_t ProxyLogEnabled{};
    std::int32_t LDAPLogEnabled{};
    std::uint8_t SMTPLogFlags{};
    std::uint8_t ReservedF{};
    std::uint8_t POP3LogFlags{};
    std::uint8_t DialUpLogFlags{};
    std::uint8_t WWWLogFlags{};
    std::uint8_t NSLogFlags{};
    std::uint8_t DHCPLogFlags{};
    std::uint8_t ProxyLogFlags{};
    std::uint8_t LDAPLogFlags{};
    std::uint8_t W3CAccessLog{};
    std::uint8_t W3CProxyLog{};
    std::uint8_t W3CCacheLog{};
    std::uint32_t AntivirusOptions{};
    std::string AntivirusNotifyUser;
    // The last member written and read.
    std::int32_t StatFileDays{};
    // The stored bytes the fields were read from (empty or kServerSettingsSize bytes).
    common::Bytes Image;
};

// Clears the record and sets the defaults; four servers are on by default only in configuration group 1.
void SetDefaultSettings(TServerSettings& s, int configGroup);
// A new record with SetDefaultSettings applied, its Image all zeros.
TServerSettings DefaultSettings(int configGroup);

// The record's kServerSettingsSize bytes.
common::Bytes EncodeServerSettings(const TServerSettings& s);
// Fields from the bytes of a record; missing bytes at the end count as zeros.
TServerSettings DecodeServerSettings(std::span<const std::uint8_t> bytes);
// Copies `bytes` (at most a whole record) over the front of the record; the fields behind keep their values.
void OverlayServerSettings(TServerSettings& s, std::span<const std::uint8_t> bytes);

// A record of the older dial-up layout (LayoutConverted 0): the permanent matrix was the periodic one, and
// dial-up on meant permanent dialing.
void ConvertOlderDialUpLayout(TServerSettings& s);
// DialForPOP3Mail still unset: take over the mail-dialing settings.
void FillMissingPOP3Dialing(TServerSettings& s);

// 0 stands for 120 minutes.
inline std::int32_t EffectiveVerifyRelayMinutes(const TServerSettings& s) {
    // Only 0 is replaced, so a negative value passes through unchanged.
    return s.VerifyRelayByPOP3Minutes == 0 ? 120 : s.VerifyRelayByPOP3Minutes;
}

}  // namespace engine
