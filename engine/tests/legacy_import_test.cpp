/*
 * Tests how an older product's configuration is taken over. Each test writes old files into a
 * temporary directory, runs the import or one of its readers, and then checks the blocks in the
 * engine's block file. The fixture lists block ids and sizes directly from that file, while the
 * engine's Read functions decode each block back into settings or lists. The cases are a full
 * import with its upgrades, an empty directory, a settings file whose length header is wrong, an
 * oversized access list, and a settings record shorter than the current one.
 */
#include "engine/legacy_import.h"

#include "common/atomic_file.h"
#include "engine/ip_utils.h"
#include "engine/scrambler.h"
#include "engine/tests/engine_fixture.h"

namespace engine {
namespace {

using common::Bytes;

// An old file: a 16-bit length, then the data, scrambled when the old product scrambled that file.
void WriteLegacy(const std::filesystem::path& path, Bytes data, bool scrambled, int lengthDelta = 0) {
    // Scrambling happens before the header is built, so the 16-bit length describes the bytes as
    // they are stored. data is a by-value copy, so the caller's buffer stays plain.
    if (scrambled) Scrambler().ScrambleBlock(data);
    // lengthDelta makes the header disagree with the data: 100 bytes with a delta of 1 store a
    // length of 101.
    const auto length = static_cast<std::uint16_t>(data.size() + lengthDelta);
    // The length is stored low byte first, so 300 (0x012C) becomes 0x2C then 0x01.
    std::string bytes{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    bytes.append(data.begin(), data.end());
    testsupport::WriteFile(path, bytes);
}

// Fixture that gives each test an old-product directory beside the engine that EngineFixture sets
// up.
class LegacyImportTest : public testing::EngineFixture {
protected:
    testsupport::TempDir old;

    // Lists block ids in the order ScanBlockFile finds them in the block file, or nothing when the
    // file cannot be read, so a test can tell which blocks an import wrote.
    std::vector<std::uint32_t> BlockIds() {
        std::vector<std::uint32_t> ids;
        const auto image = common::ReadFileBytes(BlockFileName());
        if (!image) return ids;
        for (const auto& b : ScanBlockFile(*image).blocks) ids.push_back(b.id);
        return ids;
    }
    // Calls ReadConfigBlock with an empty buffer and a final argument of 0, and keeps only the
    // size it reports. size starts at 0, so it stays 0 if the call sets nothing.
    std::uint32_t BlockSize(std::uint32_t id) {
        Bytes none;
        std::uint32_t size = 0;
        ReadConfigBlock(id, none, size, 0);
        return size;
    }
};

// All seven old files are written, and only the access list is left unscrambled. After the import,
// each block is read back through the engine and compared with what was written.
TEST_F(LegacyImportTest, PreviousProductsFilesBecomeBlocksThatReadBackEqual) {
    TServerSettings s = DefaultSettings(1);
    s.SmartHost = "relay.isp.cz";
    s.SMTPPort = 2500;
    s.ConfigAdminOnly = kOn;          // cleared by the take-over
    s.LayoutConverted = kOn;
    s.DialForPOP3Mail = 0;
    WriteLegacy(old / "legacyhub.cfg", EncodeServerSettings(s), true);

    TIPAccessEntry e;
    e.Deny = 1;
    e.Address = MakeIP(10, 0, 0, 0);
    e.Mask = MakeIP(255, 0, 0, 0);
    WriteLegacy(old / "legacyhub.sck", EncodeIPAccessList(std::vector{e, e}), false);

    TPOP3Account a;
    a.Mailbox = "novak";
    a.Server = "pop.isp.cz";
    a.TargetUser = "NEZARAZE";
    a.KeepDays = 4;
    TPOP3Account older = a;
    older.Marker = 0;  // an account of the older layout is upgraded
    WriteLegacy(old / "legacyhub.pp3", EncodePOP3Accounts(std::vector{a, older}), true);

    const Bytes urls = EncodeTextList({"*.hry.cz"});
    const Bytes map = EncodeTextList({"tcp 25 0.0.0.0:25 mail:25"});
    const Bytes routes = EncodeTextList({"firma.cz 10.0.0.2"});
    const Bytes dhcp = EncodeDHCPConfig({{"10.0.0.100-10.0.0.200"}, {"3=10.0.0.1"}});
    WriteLegacy(old / "legacyhub.ubl", urls, true);
    WriteLegacy(old / "legacyhub.mpl", map, true);
    WriteLegacy(old / "legacyhub.ph", routes, true);
    WriteLegacy(old / "legacyhub.dhc", dhcp, true);

    ASSERT_TRUE(ImportLegacyConfig(old.path()));

    ASSERT_TRUE(ReadMainSettings());
    EXPECT_EQ(Engine().Settings.SmartHost, "relay.isp.cz");
    EXPECT_EQ(Engine().Settings.SMTPPort, 2500);
    EXPECT_EQ(Engine().Settings.ConfigAdminOnly, 0);
    ASSERT_TRUE(ReadProxyAccessList());
    EXPECT_EQ(Engine().ProxyAccessList, (std::vector{e, e}));
    ASSERT_TRUE(ReadPOP3Accounts());
    ASSERT_EQ(Engine().POP3Accounts.size(), 2u);
    // The account is compared through POP3AccountsDiffer, which skips NextCollection, rather than
    // by field-for-field equality.
    EXPECT_FALSE(POP3AccountsDiffer(std::vector{Engine().POP3Accounts[0]}, std::vector{a}));
    // The account written with Marker 0 comes back with the current marker, and its KeepDays is
    // reset from 4 to 0.
    EXPECT_EQ(Engine().POP3Accounts[1].Marker, kPOP3AccountMarker);
    EXPECT_EQ(Engine().POP3Accounts[1].KeepDays, 0);
    Bytes back;
    ASSERT_TRUE(ReadURLBlackList(back));
    EXPECT_EQ(back, urls);
    ASSERT_TRUE(ReadMappingList(back));
    EXPECT_EQ(back, map);
    ASSERT_TRUE(ReadPresetRoutes(back));
    EXPECT_EQ(back, routes);
    ASSERT_TRUE(ReadDHCPConfig(back));
    EXPECT_EQ(back, dhcp);
}

// With no old files the import still succeeds and writes seven blocks, found in the file as ids 8
// down to 2. Blocks 3 to 8 are empty, and the settings block holds the group 1 defaults with
// LayoutConverted on.
TEST_F(LegacyImportTest, EmptyDirectoryImportsTheDefaultsAndEmptyLists) {
    ASSERT_TRUE(ImportLegacyConfig(old.path()));
    EXPECT_EQ(BlockIds(), (std::vector<std::uint32_t>{8, 7, 6, 5, 4, 3, 2}));
    for (std::uint32_t id = 3; id <= 8; ++id) EXPECT_EQ(BlockSize(id), 0u) << id;
    Bytes stored;
    std::uint32_t size = 0;
    ASSERT_EQ(ReadConfigBlockAll(kSettingsBlock, stored, size), kBlockOk);
    TServerSettings expected = DefaultSettings(1);
    expected.LayoutConverted = kOn;
    EXPECT_EQ(stored, EncodeServerSettings(expected));
}

// The header claims 101 bytes for 100, so the import fails. Although the routes file is valid, no
// block file appears, so a bad settings file stops the import before anything is written.
TEST_F(LegacyImportTest, SettingsFileWithWrongLengthFailsAndWritesNothing) {
    WriteLegacy(old / "legacyhub.cfg", Bytes(100, 1), true, 1);
    WriteLegacy(old / "legacyhub.ph", EncodeTextList({"x"}), true);
    EXPECT_FALSE(ImportLegacyConfig(old.path()));
    EXPECT_FALSE(std::filesystem::exists(BlockFileName()));
}

// 1336 entries of 46 bytes need 61456 bytes, which still fits the 16-bit header, so the rejection
// comes from the entry count. That list's block is left empty without failing the import or losing
// the routes.
TEST_F(LegacyImportTest, OversizedAccessListLeavesOnlyThatListEmpty) {
    WriteLegacy(old / "legacyhub.sck", Bytes(1336 * kIPAccessEntrySize, 0), false);
    WriteLegacy(old / "legacyhub.ph", EncodeTextList({"kept"}), true);
    WriteLegacy(old / "legacyhub.ubl", Bytes(10, 1), true, 3);  // bad length: empty list
    ASSERT_TRUE(ImportLegacyConfig(old.path()));
    EXPECT_EQ(BlockSize(kProxyAccessBlock), 0u);
    EXPECT_EQ(BlockSize(kURLBlackListBlock), 0u);
    Bytes routes;
    ASSERT_TRUE(ReadPresetRoutes(routes));
    EXPECT_EQ(DecodeTextList(routes), std::vector<std::string>{"kept"});

    std::vector<TIPAccessEntry> entries;
    WriteLegacy(old / "legacyhub.sck", Bytes(1335 * kIPAccessEntrySize, 0), false);
    // Read directly, the rewritten file with one entry fewer is accepted, which makes 1335 the
    // count that passes.
    EXPECT_TRUE(ReadLegacyAccessList(old.path(), entries));
    EXPECT_EQ(entries.size(), 1335u);
}

// A 4000-byte record overlays only the front of read. LogFileDays at offset 20 comes from the
// file, while SMTPPort at 4846 keeps read's 25 rather than the 99 that was cut away. Because
// LayoutConverted was 0, the older dial-up layout is converted, which sets DialPermanently and
// LayoutConverted.
TEST_F(LegacyImportTest, OlderShortRecordFillsTheFrontAndIsConverted) {
    TServerSettings s = DefaultSettings(1);
    s.LayoutConverted = 0;
    s.DialUpOn = kOn;
    s.LogFileDays = 9;
    s.SMTPPort = 99;  // behind 4000 bytes
    Bytes record = EncodeServerSettings(s);
    record.resize(4000);
    WriteLegacy(old / "legacyhub.cfg", record, true);
    TServerSettings read = DefaultSettings(1);
    ASSERT_TRUE(ReadLegacySettings(old.path(), read));
    EXPECT_EQ(read.LogFileDays, 9);
    EXPECT_EQ(read.SMTPPort, 25);
    EXPECT_EQ(read.DialPermanently, kOn);
    EXPECT_EQ(read.LayoutConverted, kOn);
}

}  // namespace
}  // namespace engine
