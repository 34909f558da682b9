/*
 * Tests the byte layouts of the list blocks by encoding values, reading bytes at fixed offsets and
 * decoding them back. The layouts are 46-byte IP access entries, POP3 account records of
 * kPOP3AccountSize bytes, zero-terminated text lists, the DHCP block built from two such lists,
 * and the word split of a port-mapping line. The comparison helpers are checked for which fields
 * they weigh.
 */
#include "engine/list_blocks.h"

#include <gtest/gtest.h>

#include "engine/ip_utils.h"

namespace engine {
namespace {

using common::Bytes;

// Reads a little-endian 32-bit value. The last byte is widened to uint32 before the shift by 24,
// so a byte of 0x80 or more does not shift into the sign bit of the int it would otherwise be
// promoted to.
std::uint32_t U32At(const Bytes& b, std::size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (std::uint32_t{b[off + 3]} << 24);
}

// One entry is laid out as Deny at 0, ReservedText from 4, Address at 20 with its first octet
// first, Mask at 24, TargetAddress at 28, TargetMask at 32, and ReservedTail ending at byte 45.
// Two entries make 92 bytes, with the second starting at 46.
TEST(IPAccessEntry, FieldsAtTheirOffsets) {
    TIPAccessEntry e;
    e.Deny = 1;
    e.ReservedText[0] = 0xAA;
    e.Address = MakeIP(192, 168, 1, 0);
    e.Mask = MakeIP(255, 255, 255, 0);
    e.TargetAddress = MakeIP(10, 0, 0, 1);
    e.TargetMask = 0xFFFFFFFFu;
    e.ReservedTail[9] = 0xBB;
    const Bytes b = EncodeIPAccessList(std::vector{e, e});
    ASSERT_EQ(b.size(), 92u);
    EXPECT_EQ(U32At(b, 0), 1u);
    EXPECT_EQ(b[4], 0xAA);
    EXPECT_EQ(b[20], 192);
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(U32At(b, 24), MakeIP(255, 255, 255, 0));
    EXPECT_EQ(b[28], 10);
    EXPECT_EQ(U32At(b, 32), 0xFFFFFFFFu);
    EXPECT_EQ(b[45], 0xBB);
    EXPECT_EQ(b[46], 1);  // the second entry
    const auto back = DecodeIPAccessList(b);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1], e);
    // A rest that is no whole entry is ignored.
    Bytes odd = b;
    // 46 + 45 = 91 bytes, which is one whole entry and a 45-byte remainder.
    odd.resize(46 + 45);
    EXPECT_EQ(DecodeIPAccessList(odd).size(), 1u);
}

// IPAccessListsEqual weighs Address, Mask and TargetMask but not Deny or the reserved bytes. A
// list of one entry does not equal a list of two.
TEST(IPAccessEntry, ListsCompareOnlyAddressesAndMasks) {
    TIPAccessEntry a;
    a.Address = 1;
    TIPAccessEntry b = a;
    b.Deny = 1;  // not compared
    b.ReservedText[3] = 7;
    EXPECT_TRUE(IPAccessListsEqual(std::vector{a}, std::vector{b}));
    b.TargetMask = 5;
    EXPECT_FALSE(IPAccessListsEqual(std::vector{a}, std::vector{b}));
    EXPECT_FALSE(IPAccessListsEqual(std::vector{a}, std::vector{a, a}));
}

// Mailbox starts at 0, Password at 256, Marker at 384, Server at 512, TargetUserName at 768 and
// TargetUser at 1024, with IntervalMinutes, APOP and Flags packed behind it. Texts are stored one
// byte per character, so é becomes 0xE9. ExtraValue2 of -2 is stored as 0xFFFFFFFE, and Flags
// 0x8001 lies low byte first at 1037.
TEST(POP3Account, FieldsAtTheirOffsetsAndUnknownBytesKept) {
    TPOP3Account a;
    a.Mailbox = "novak";
    a.Password = "tajné";
    a.KeepDays = 3;
    a.ExtraValue2 = -2;
    a.Server = "pop.isp.cz";
    a.TargetUserName = "Jan Novák";
    a.TargetUser = "NOVAKJAN";
    a.IntervalMinutes = 15;
    a.APOP = 1;
    a.Flags = 0x8001;
    a.NextCollection = 46000.5;
    Bytes b = EncodePOP3Accounts(std::vector{a});
    ASSERT_EQ(b.size(), kPOP3AccountSize);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[0]), 6), std::string("novak\0", 6));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[256]), 6), std::string("tajn\xE9\0", 6));
    EXPECT_EQ(U32At(b, 384), kPOP3AccountMarker);
    EXPECT_EQ(U32At(b, 388), 3u);
    EXPECT_EQ(U32At(b, 392), 0xFFFFFFFEu);
    EXPECT_EQ(b[512], 'p');
    EXPECT_EQ(b[768], 'J');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[1024]), 9), std::string("NOVAKJAN\0", 9));
    EXPECT_EQ(b[1033], 15);
    EXPECT_EQ(b[1035], 1);
    EXPECT_EQ(b[1037], 0x01);
    EXPECT_EQ(b[1038], 0x80);
    b[1036] = 0x77;  // the unnamed byte between APOP and Flags
    // After a decode, a change and a new encode, byte 1036 still holds 0x77 although no named
    // field covers it. A record's unnamed bytes therefore survive a round trip while the changed
    // IntervalMinutes is written.
    auto back = DecodePOP3Accounts(b);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].TargetUserName, "Jan Novák");
    EXPECT_DOUBLE_EQ(back[0].NextCollection, 46000.5);
    back[0].IntervalMinutes = 30;
    const Bytes again = EncodePOP3Accounts(back);
    EXPECT_EQ(again[1036], 0x77);
    EXPECT_EQ(again[1033], 30);
    EXPECT_FALSE(POP3AccountsDiffer(std::vector{a}, std::vector{a}));
}

// A Marker of 0 marks the older layout. Decoding sets the current marker and zeroes KeepDays,
// ExtraValue2 and Reserved while keeping the texts, and an empty block decodes to an empty list.
TEST(POP3Account, OlderLayoutIsUpgradedAndEmptyListIsValid) {
    TPOP3Account a;
    a.Marker = 0;
    a.KeepDays = 9;
    a.ExtraValue2 = 9;
    a.Reserved.fill(9);
    a.Mailbox = "x";
    const auto back = DecodePOP3Accounts(EncodePOP3Accounts(std::vector{a}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Marker, kPOP3AccountMarker);
    EXPECT_EQ(back[0].KeepDays, 0);
    EXPECT_EQ(back[0].ExtraValue2, 0);
    for (auto r : back[0].Reserved) ASSERT_EQ(r, 0);
    EXPECT_EQ(back[0].Mailbox, "x");
    EXPECT_TRUE(DecodePOP3Accounts({}).empty());
}

// POP3AccountsDiffer ignores NextCollection but reports a change in each field tried below. A list
// compared with an empty list also differs.
TEST(POP3Account, DifferencesIgnoreNextCollection) {
    TPOP3Account a;
    a.Mailbox = "m";
    TPOP3Account b = a;
    b.NextCollection = 12345;
    EXPECT_FALSE(POP3AccountsDiffer(std::vector{a}, std::vector{b}));
    for (auto change : std::vector<std::function<void(TPOP3Account&)>>{
             [](TPOP3Account& x) { x.Password = "p"; }, [](TPOP3Account& x) { x.TargetUser = "NEZARAZE"; },
             [](TPOP3Account& x) { x.KeepDays = 1; }, [](TPOP3Account& x) { x.APOP = 1; },
             [](TPOP3Account& x) { x.Flags = 2; }, [](TPOP3Account& x) { x.IntervalMinutes = 2; }}) {
        TPOP3Account c = a;
        change(c);
        EXPECT_TRUE(POP3AccountsDiffer(std::vector{a}, std::vector{c}));
    }
    EXPECT_TRUE(POP3AccountsDiffer(std::vector{a}, {}));
}

// A text list writes each entry with a trailing NUL and ends with one more NUL, so 12 + 1 + 12 + 1
// + 1 = 27 bytes. An empty list writes no bytes at all.
TEST(TextLists, EncodingsOfTheTextBlocks) {
    const Bytes list = EncodeTextList({"*.reklama.cz", "spam.example"});
    EXPECT_EQ(std::string(list.begin(), list.end()), std::string("*.reklama.cz\0spam.example\0\0", 27));
    EXPECT_EQ(DecodeTextList(list), (std::vector<std::string>{"*.reklama.cz", "spam.example"}));
    EXPECT_TRUE(EncodeTextList({}).empty());
    EXPECT_EQ(DecodeTextList(EncodeTextList({"Příliš"})), std::vector<std::string>{"Příliš"});

    // The DHCP block is the ranges list followed by the options list, each in text-list form. That
    // gives 25 + 2 bytes for the range, 13 + 1 twice for the options and a final NUL, 56 in all.
    // With no options, only the range list remains.
    DHCPConfig d{{"192.168.1.10-192.168.1.50"}, {"3=192.168.1.1", "6=192.168.1.1"}};
    const Bytes block = EncodeDHCPConfig(d);
    EXPECT_EQ(std::string(block.begin(), block.end()),
              std::string("192.168.1.10-192.168.1.50\0\0" "3=192.168.1.1\0" "6=192.168.1.1\0\0", 56));
    EXPECT_EQ(DecodeDHCPConfig(block), d);
    const Bytes rangeOnly = EncodeDHCPConfig({{"r"}, {}});
    EXPECT_EQ(std::string(rangeOnly.begin(), rangeOnly.end()), std::string("r\0\0", 3));
    EXPECT_EQ(DecodeDHCPConfig(rangeOnly), (DHCPConfig{{"r"}, {}}));
}

// Words are split on runs of spaces, and the third and fourth are split at the colon into host and
// port; a fifth word is dropped. A 50-character word is cut to 40, and a word without a colon
// becomes the host with an empty port.
TEST(TextLists, MappingLineWords) {
    const MappingLine m = ParseMappingLine("tcp   8080  0.0.0.0:8080 intranet.local:80 extra");
    EXPECT_EQ(m.First, "tcp");
    EXPECT_EQ(m.Second, "8080");
    EXPECT_EQ(m.LocalHost, "0.0.0.0");
    EXPECT_EQ(m.LocalPort, "8080");
    EXPECT_EQ(m.RemoteHost, "intranet.local");
    EXPECT_EQ(m.RemotePort, "80");
    const MappingLine cut = ParseMappingLine(std::string(50, 'a') + " b c");
    EXPECT_EQ(cut.First, std::string(40, 'a'));
    EXPECT_EQ(cut.LocalHost, "c");
    EXPECT_EQ(cut.LocalPort, "");
}

}  // namespace
}  // namespace engine
