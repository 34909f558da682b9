/*
 * Encodes and decodes the fixed-size records of the proxy access list and the POP3 accounts at the
 * offsets in ip_entry_offset and pop3_offset. It also handles NUL-separated text lists, both the
 * plain lists and the two-part DHCP configuration. Decoding reads whole records only. POP3
 * decoding keeps each record's raw bytes in Image, so encoding can start from them and rewrite
 * only the texts that changed. Text items are stored in code page 1250 and converted to and from
 * UTF-8.
 */
#include "engine/list_blocks.h"

#include <algorithm>

#include "common/codepage.h"
#include "engine/text_utils.h"

namespace engine {
namespace {

namespace ip = ip_entry_offset;
namespace p3 = pop3_offset;

template <std::size_t N>
void ReadArray(const common::RecordView& v, std::size_t off, std::array<std::uint8_t, N>& out) {
    const auto b = v.Bytes(off, N);
    std::copy(b.begin(), b.end(), out.begin());
}

// A text is rewritten only when it differs from the stored one, so the bytes behind its terminator stay.
void WriteText(const common::RecordView& old, common::RecordWriter& w, std::size_t off, std::size_t width,
               const std::string& text) {
    // The comparison is made against the old image's text, not the output being built, so an
    // unchanged Mailbox keeps its whole field exactly as read.
    if (old.CStr(off, width) != text) w.CStr(off, width, text);
}

std::pair<std::string, std::string> SplitAtColon(std::string_view word) {
    const auto colon = word.find(':');
    // Only the first colon splits, so "a:1:2" gives host "a" and port "1:2"; with no colon the
    // port is empty.
    if (colon == std::string_view::npos) return {std::string(word), {}};
    return {std::string(word.substr(0, colon)), std::string(word.substr(colon + 1))};
}

}  // namespace

void EncodeIPAccessEntry(const TIPAccessEntry& e, std::span<std::uint8_t> out) {
    // Only the first kIPAccessEntrySize bytes of `out` are written, and the caller must supply at
    // least that many.
    common::RecordWriter w(out.first(kIPAccessEntrySize));
    w.I32(ip::kDeny, e.Deny);
    w.Bytes(ip::kReservedText, e.ReservedText);
    w.U32(ip::kAddress, e.Address);
    w.U32(ip::kMask, e.Mask);
    w.U32(ip::kTargetAddress, e.TargetAddress);
    w.U32(ip::kTargetMask, e.TargetMask);
    w.Bytes(ip::kReservedTail, e.ReservedTail);
}

TIPAccessEntry DecodeIPAccessEntry(std::span<const std::uint8_t> bytes) {
    const common::RecordView v(bytes.first(kIPAccessEntrySize));
    TIPAccessEntry e;
    e.Deny = v.I32(ip::kDeny);
    ReadArray(v, ip::kReservedText, e.ReservedText);
    e.Address = v.U32(ip::kAddress);
    e.Mask = v.U32(ip::kMask);
    e.TargetAddress = v.U32(ip::kTargetAddress);
    e.TargetMask = v.U32(ip::kTargetMask);
    ReadArray(v, ip::kReservedTail, e.ReservedTail);
    return e;
}

std::vector<TIPAccessEntry> DecodeIPAccessList(std::span<const std::uint8_t> bytes) {
    std::vector<TIPAccessEntry> entries;
    // Trailing bytes short of a whole entry are ignored.
    const std::size_t count = bytes.size() / kIPAccessEntrySize;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(DecodeIPAccessEntry(bytes.subspan(i * kIPAccessEntrySize, kIPAccessEntrySize)));
    return entries;
}

common::Bytes EncodeIPAccessList(std::span<const TIPAccessEntry> entries) {
    common::Bytes out(entries.size() * kIPAccessEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i)
        EncodeIPAccessEntry(entries[i], std::span(out).subspan(i * kIPAccessEntrySize, kIPAccessEntrySize));
    return out;
}

bool IPAccessListsEqual(std::span<const TIPAccessEntry> a, std::span<const TIPAccessEntry> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only the four address fields are compared. Lists that differ only in Deny or the
        // reserved bytes therefore count as equal.
        if (a[i].Address != b[i].Address || a[i].Mask != b[i].Mask || a[i].TargetAddress != b[i].TargetAddress ||
            a[i].TargetMask != b[i].TargetMask)
            return false;
    }
    return true;
}

void EncodePOP3Account(const TPOP3Account& a, std::span<std::uint8_t> out) {
    out = out.first(kPOP3AccountSize);
    // The encoding starts from the account's image when it has the right size, otherwise from
    // zeros, so bytes this function never sets keep their stored values.
    common::Bytes old(kPOP3AccountSize, 0);
    if (a.Image.size() == kPOP3AccountSize) old = a.Image;
    std::copy(old.begin(), old.end(), out.begin());
    // The view reads the copy in `old`, so WriteText still sees the stored texts while `out` is
    // being overwritten.
    const common::RecordView v(old);
    common::RecordWriter w(out);
    WriteText(v, w, p3::kMailbox, p3::kMailboxSize, a.Mailbox);
    WriteText(v, w, p3::kPassword, p3::kPasswordSize, a.Password);
    w.U32(p3::kMarker, a.Marker);
    w.I32(p3::kKeepDays, a.KeepDays);
    w.I32(p3::kExtraValue2, a.ExtraValue2);
    w.Bytes(p3::kReserved, a.Reserved);
    WriteText(v, w, p3::kServer, p3::kServerSize, a.Server);
    WriteText(v, w, p3::kTargetUserName, p3::kTargetUserNameSize, a.TargetUserName);
    WriteText(v, w, p3::kTargetUser, p3::kTargetUserSize, a.TargetUser);
    w.U16(p3::kIntervalMinutes, a.IntervalMinutes);
    w.U8(p3::kAPOP, a.APOP);
    w.U16(p3::kFlags, a.Flags);
    w.F64(p3::kNextCollection, a.NextCollection);
}

TPOP3Account DecodePOP3Account(std::span<const std::uint8_t> bytes) {
    const common::RecordView v(bytes.first(kPOP3AccountSize));
    TPOP3Account a;
    a.Mailbox = v.CStr(p3::kMailbox, p3::kMailboxSize);
    a.Password = v.CStr(p3::kPassword, p3::kPasswordSize);
    a.Marker = v.U32(p3::kMarker);
    a.KeepDays = v.I32(p3::kKeepDays);
    a.ExtraValue2 = v.I32(p3::kExtraValue2);
    ReadArray(v, p3::kReserved, a.Reserved);
    a.Server = v.CStr(p3::kServer, p3::kServerSize);
    a.TargetUserName = v.CStr(p3::kTargetUserName, p3::kTargetUserNameSize);
    a.TargetUser = v.CStr(p3::kTargetUser, p3::kTargetUserSize);
    a.IntervalMinutes = v.U16(p3::kIntervalMinutes);
    a.APOP = v.U8(p3::kAPOP);
    a.Flags = v.U16(p3::kFlags);
    a.NextCollection = v.F64(p3::kNextCollection);
    // The raw bytes are kept so a later EncodePOP3Account can reproduce the untouched bytes.
    a.Image.assign(bytes.begin(), bytes.begin() + kPOP3AccountSize);
    return a;
}

void UpgradePOP3Account(TPOP3Account& a) {
    // A record without the marker gets it, and its KeepDays, ExtraValue2 and Reserved are zeroed;
    // already-marked records keep their values.
    if (a.Marker == kPOP3AccountMarker) return;
    a.Marker = kPOP3AccountMarker;
    a.KeepDays = 0;
    a.ExtraValue2 = 0;
    a.Reserved.fill(0);
}

std::vector<TPOP3Account> DecodePOP3Accounts(std::span<const std::uint8_t> bytes) {
    std::vector<TPOP3Account> accounts;
    const std::size_t count = bytes.size() / kPOP3AccountSize;
    accounts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        accounts.push_back(DecodePOP3Account(bytes.subspan(i * kPOP3AccountSize, kPOP3AccountSize)));
        // Upgrade runs right after decode, so every returned account carries the marker while
        // Image still holds the bytes as read.
        UpgradePOP3Account(accounts.back());
    }
    return accounts;
}

common::Bytes EncodePOP3Accounts(std::span<const TPOP3Account> accounts) {
    common::Bytes out(accounts.size() * kPOP3AccountSize);
    for (std::size_t i = 0; i < accounts.size(); ++i)
        EncodePOP3Account(accounts[i], std::span(out).subspan(i * kPOP3AccountSize, kPOP3AccountSize));
    return out;
}

bool POP3AccountsDiffer(std::span<const TPOP3Account> a, std::span<const TPOP3Account> b) {
    // Marker, Reserved, NextCollection and Image are not compared, so changes only there count as
    // no difference.
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.Mailbox != y.Mailbox || x.Password != y.Password || x.Server != y.Server ||
            x.TargetUserName != y.TargetUserName || x.TargetUser != y.TargetUser || x.KeepDays != y.KeepDays ||
            x.ExtraValue2 != y.ExtraValue2 || x.IntervalMinutes != y.IntervalMinutes || x.APOP != y.APOP ||
            x.Flags != y.Flags)
            return true;
    }
    return false;
}

std::vector<std::string> DecodeTextList(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> raw;
    NulListToStrings(common::AsChars(bytes), raw);
    for (auto& item : raw) item = common::Cp1250ToUtf8(item);
    return raw;
}

namespace {
void AppendItems(common::Bytes& out, const std::vector<std::string>& items) {
    for (const auto& item : items) {
        if (item.empty()) continue;  // an empty item would end the list
        // Each item is converted on its own and stored as its bytes followed by one NUL.
        const std::string bytes = common::Utf8ToCp1250(item);
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back(0);
    }
}
}  // namespace

common::Bytes EncodeTextList(const std::vector<std::string>& items) {
    common::Bytes out;
    AppendItems(out, items);
    // An empty list stays zero bytes rather than a lone NUL; {"a","b"} gives a\0b\0\0.
    if (!out.empty()) out.push_back(0);
    return out;
}

DHCPConfig DecodeDHCPConfig(std::span<const std::uint8_t> bytes) {
    DHCPConfig config;
    config.Ranges = DecodeTextList(bytes);
    // Options are read only when GetSecondNulList finds a second list after the first; otherwise
    // they stay empty.
    if (const auto second = GetSecondNulList(bytes)) config.Options = DecodeTextList(bytes.subspan(*second));
    return config;
}

common::Bytes EncodeDHCPConfig(const DHCPConfig& config) {
    common::Bytes out;
    AppendItems(out, config.Ranges);
    // This NUL is always written, so ranges {"r"} with no options give r\0\0, and no ranges at all
    // give a single \0 that ends an empty first list.
    out.push_back(0);
    const std::size_t optionsAt = out.size();
    AppendItems(out, config.Options);
    // The closing NUL of the options is added only when at least one option was written.
    if (out.size() > optionsAt) out.push_back(0);
    return out;
}

MappingLine ParseMappingLine(std::string_view line) {
    MappingLine m;
    // Every field except the remote host passes through CutChars: 40 for words 1 and 2 and the
    // local host, 80 for both ports. Words 3 and 4 are split at their first colon into host and
    // port.
    m.First = common::CutChars(GetWord(line, 1), 40);
    m.Second = common::CutChars(GetWord(line, 2), 40);
    auto [host3, port3] = SplitAtColon(GetWord(line, 3));
    m.LocalHost = common::CutChars(host3, 40);
    m.LocalPort = common::CutChars(port3, 80);
    auto [host4, port4] = SplitAtColon(GetWord(line, 4));
    m.RemoteHost = host4;
    m.RemotePort = common::CutChars(port4, 80);
    return m;
}

}  // namespace engine
