#pragma once
// Entry records and encodings of the list blocks of the configuration block file: IP access lists
// (blocks 3, 9, 10), POP3 collection accounts (block 4), text lists (blocks 1, 5, 6, 7) and the DHCP block
// with its two text lists (block 8). Entries keep their stored bytes beside the fields, so reserved bytes
// and what follows a text's terminator are written back as they were read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/record.h"

namespace engine {

// Block identifiers.
inline constexpr std::uint32_t kAntispamBlock = 1;
inline constexpr std::uint32_t kSettingsBlock = 2;
inline constexpr std::uint32_t kProxyAccessBlock = 3;
inline constexpr std::uint32_t kPOP3AccountsBlock = 4;
inline constexpr std::uint32_t kURLBlackListBlock = 5;
inline constexpr std::uint32_t kMappingBlock = 6;
inline constexpr std::uint32_t kPresetRoutesBlock = 7;
inline constexpr std::uint32_t kDHCPBlock = 8;
inline constexpr std::uint32_t kWWWIPFilterBlock = 9;
inline constexpr std::uint32_t kRelayIPFilterBlock = 10;

// ---- IP access entries ----
inline constexpr std::size_t kIPAccessEntrySize = 46;
// The count is a 16-bit number and a list block at most 61410 bytes.
inline constexpr std::size_t kMaxIPAccessEntries = 1335;
namespace ip_entry_offset {
inline constexpr std::size_t kDeny = 0;
inline constexpr std::size_t kReservedText = 4;
inline constexpr std::size_t kReservedTextSize = 16;
inline constexpr std::size_t kAddress = 20;
inline constexpr std::size_t kMask = 24;
inline constexpr std::size_t kTargetAddress = 28;
inline constexpr std::size_t kTargetMask = 32;
inline constexpr std::size_t kReservedTail = 36;
inline constexpr std::size_t kReservedTailSize = 10;
}  // namespace ip_entry_offset

struct TIPAccessEntry {
    std::int32_t Deny = 0;  // 1 deny, 0 allow
    std::array<std::uint8_t, ip_entry_offset::kReservedTextSize> ReservedText{};
    std::uint32_t Address = 0;
    std::uint32_t Mask = 0;
    std::uint32_t TargetAddress = 0;  // 0 in the WWW and relay filters
    std::uint32_t TargetMask = 0;
    std::array<std::uint8_t, ip_entry_offset::kReservedTailSize> ReservedTail{};
    bool operator==(const TIPAccessEntry&) const = default;
};

void EncodeIPAccessEntry(const TIPAccessEntry& e, std::span<std::uint8_t> out);
TIPAccessEntry DecodeIPAccessEntry(std::span<const std::uint8_t> bytes);
// size / 46 entries; a rest is ignored.
std::vector<TIPAccessEntry> DecodeIPAccessList(std::span<const std::uint8_t> bytes);
// The block bytes; the caller keeps the list within kMaxIPAccessEntries.
common::Bytes EncodeIPAccessList(std::span<const TIPAccessEntry> entries);
// Equal counts and, entry by entry, equal addresses and masks (bytes 20 to 35).
bool IPAccessListsEqual(std::span<const TIPAccessEntry> a, std::span<const TIPAccessEntry> b);

// ---- POP3 collection accounts ----
inline constexpr std::size_t kPOP3AccountSize = 1047;
inline constexpr std::uint32_t kPOP3AccountMarker = 0x93847566;
namespace pop3_offset {
inline constexpr std::size_t kMailbox = 0;
inline constexpr std::size_t kMailboxSize = 256;
inline constexpr std::size_t kPassword = 256;
inline constexpr std::size_t kPasswordSize = 128;
inline constexpr std::size_t kMarker = 384;
inline constexpr std::size_t kKeepDays = 388;
inline constexpr std::size_t kExtraValue2 = 392;
inline constexpr std::size_t kReserved = 396;
inline constexpr std::size_t kReservedSize = 116;
inline constexpr std::size_t kServer = 512;
inline constexpr std::size_t kServerSize = 256;
inline constexpr std::size_t kTargetUserName = 768;
inline constexpr std::size_t kTargetUserNameSize = 256;
inline constexpr std::size_t kTargetUser = 1024;
inline constexpr std::size_t kTargetUserSize = 9;
inline constexpr std::size_t kIntervalMinutes = 1033;
inline constexpr std::size_t kAPOP = 1035;
inline constexpr std::size_t kFlags = 1037;
inline constexpr std::size_t kNextCollection = 1039;
}  // namespace pop3_offset

inline constexpr std::string_view kTargetUnsorted = "NEZARAZE";
inline constexpr std::string_view kTargetByAddress = "PODLEADR";

struct TPOP3Account {
    std::string Mailbox;
    std::string Password;
    std::uint32_t Marker = kPOP3AccountMarker;
    std::int32_t KeepDays = 0;
    std::int32_t ExtraValue2 = 0;
    std::array<std::uint8_t, pop3_offset::kReservedSize> Reserved{};
    std::string Server;
    std::string TargetUserName;
    std::string TargetUser;
    std::uint16_t IntervalMinutes = 0;
    std::uint8_t APOP = 0;
    std::uint16_t Flags = 0;
    common::TDateTime NextCollection = 0;
    common::Bytes Image;  // the stored bytes, when read from a block
};

void EncodePOP3Account(const TPOP3Account& a, std::span<std::uint8_t> out);
TPOP3Account DecodePOP3Account(std::span<const std::uint8_t> bytes);
// size / 1047 accounts; accounts of the older layout (no marker) get the marker and their newer fields cleared.
std::vector<TPOP3Account> DecodePOP3Accounts(std::span<const std::uint8_t> bytes);
common::Bytes EncodePOP3Accounts(std::span<const TPOP3Account> accounts);
void UpgradePOP3Account(TPOP3Account& a);
// NextCollection is not compared.
bool POP3AccountsDiffer(std::span<const TPOP3Account> a, std::span<const TPOP3Account> b);

// ---- text lists ----
// Items (UTF-8) of a NUL-separated list in Windows-1250, up to its empty item or the end.
std::vector<std::string> DecodeTextList(std::span<const std::uint8_t> bytes);
// Each item followed by NUL and the list closed by an empty item; no items give no bytes.
common::Bytes EncodeTextList(const std::vector<std::string>& items);

// Block 8: the address ranges, an empty item, then the DHCP options.
struct DHCPConfig {
    std::vector<std::string> Ranges;
    std::vector<std::string> Options;
    bool operator==(const DHCPConfig&) const = default;
};
DHCPConfig DecodeDHCPConfig(std::span<const std::uint8_t> bytes);
common::Bytes EncodeDHCPConfig(const DHCPConfig& config);

// One port-mapping item: "word1 word2 host:port host:port ..."; further words are not read.
struct MappingLine {
    std::string First;       // at most 40 characters
    std::string Second;      // at most 40
    std::string LocalHost;   // third word before its first ":", at most 40
    std::string LocalPort;   // after it, at most 80
    std::string RemoteHost;  // fourth word before its first ":"
    std::string RemotePort;  // after it, at most 80
};
MappingLine ParseMappingLine(std::string_view line);

}  // namespace engine
