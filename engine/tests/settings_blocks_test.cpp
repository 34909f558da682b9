/*
 * Tests for the binary config blocks holding the main server settings and the engine's lists. The
 * main settings are a fixed-size record of kServerSettingsSize bytes. Tests cover group-specific
 * defaults when no block file exists and saves that rewrite only changed fields of a stored
 * record. Also covered: conversion of older short records, failing reads that keep in-memory state
 * and log an error, and failing writes. The rest covers the 1335-entry cap on access lists, round
 * trips of POP3 accounts and text lists, the rules for deriving services-list states, and the
 * admin credential handed to mailxfer. The fixture provides the directory, the log view and group
 * switching.
 */
#include "engine/settings_blocks.h"

#include "common/atomic_file.h"
#include "engine/admin_credential.h"
#include "outside/mailxfer/admin.h"
#include "engine/tests/engine_fixture.h"

namespace engine {
namespace {

using common::Bytes;

class SettingsBlocksTest : public testing::EngineFixture {};

// With no block file, reading succeeds and fills the group's defaults. Group 1 runs SMTP, POP3 and
// proxy, while group 2 has them removed.
TEST_F(SettingsBlocksTest, NoBlockFileReadsTheGroupsDefaults) {
    ASSERT_TRUE(ReadMainSettings());
    const TServerSettings& s = Engine().Settings;
    EXPECT_EQ(EncodeServerSettings(s).size(), kServerSettingsSize);
    EXPECT_EQ(s.SMTPServerOn, kOn);
    EXPECT_EQ(s.SMTPServiceState, kServiceOn);
    EXPECT_EQ(s.POP3ServiceState, kServiceOn);
    EXPECT_EQ(s.ProxyServiceState, kServiceOn);  // DNS proxy and streaming proxy on
    EXPECT_EQ(s.DHCPServiceState, kServiceRemoved);
    EXPECT_EQ(s.DialUpServiceState, kServiceRemoved);

    StartGroup(2);
    ASSERT_TRUE(ReadMainSettings());
    const TServerSettings& g2 = Engine().Settings;
    EXPECT_EQ(g2.SMTPServerOn, kOff);
    EXPECT_EQ(g2.SMTPServiceState, kServiceRemoved);
    EXPECT_EQ(g2.POP3ServiceState, kServiceRemoved);
    EXPECT_EQ(g2.ProxyServiceState, kServiceRemoved);
    // The block file name carries the group number in its extension.
    EXPECT_EQ(BlockFileName(), dir / "mxhub.c02");
}

// The stored record starts from group-1 defaults with bytes altered as another program might leave
// them. After one field is changed and saved, only that field and the derived state bytes may
// differ. This shows the save overlays changed fields onto the stored record instead of
// re-encoding everything.
TEST_F(SettingsBlocksTest, ChangedFieldIsTheOnlyChangedByteOfTheStoredBlock) {
    // Block 2 as another program left it: a flag stored as 1, old bytes behind a text.
    Bytes record = EncodeServerSettings(DefaultSettings(1));
    record[1464] = record[1465] = record[1466] = record[1467] = 0xFF;  // already converted
    // A stored 1 still reads as on, as IsOn checks.
    record[2516] = 1;                                                   // DHCPServerOn as 1
    // The 11-byte text holds an embedded NUL. Reading stops there and gives "admin", while the
    // bytes after it must stay in the stored block.
    const std::string user = std::string("admin\0stare", 11);
    std::copy(user.begin(), user.end(), record.begin() + 2540);
    record[4882] = 0;  // DialForPOP3Mail set
    record[4883] = record[4884] = record[4885] = 0;
    ASSERT_EQ(WriteConfigBlock(kSettingsBlock, record), kBlockOk);

    ASSERT_TRUE(ReadMainSettings());
    TServerSettings& s = Engine().Settings;
    EXPECT_TRUE(IsOn(s.DHCPServerOn));
    EXPECT_EQ(s.AdminUser, "admin");
    s.MaxOutSMTPConnections = 9;
    ASSERT_EQ(SaveMainSettings(), 0);

    Bytes stored;
    std::uint32_t size = 0;
    ASSERT_EQ(ReadConfigBlockAll(kSettingsBlock, stored, size), kBlockOk);
    ASSERT_EQ(stored.size(), kServerSettingsSize);
    // Everything but the field and the derived services-list states is as it was.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (i >= 2528 && i < 2532) continue;                                 // MaxOutSMTPConnections
        if ((i >= 3775 && i < 3803) || (i >= 4854 && i < 4858)) continue;   // services-list states
        ASSERT_EQ(stored[i], record[i]) << "byte " << i;
    }
    // The first of the field's four bytes holds 9, so the integer is stored low byte first.
    EXPECT_EQ(stored[2528], 9);
}

// The short record is marked unconverted. Reading converts it: the permanent and periodic dial
// times and flags swap places, and every field past the 4000th byte takes its default.
TEST_F(SettingsBlocksTest, OlderShortRecordIsConvertedOnRead) {
    TServerSettings old = DefaultSettings(1);
    old.LayoutConverted = 0;
    old.DialPeriodically = kOn;
    old.DialUpOn = kOn;
    old.DialForMail = kOn;
    old.PermanentDialTimes.fill(0);
    old.PermanentDialTimes[100] = 1;
    old.PeriodicDialTimes.fill(0);
    old.SMTPPort = 26;  // behind the short record: must not arrive
    Bytes bytes = EncodeServerSettings(old);
    // Truncation cuts the record so that SMTPPort lies beyond it; the read must therefore yield
    // the default 25, not 26.
    bytes.resize(4000);
    ASSERT_EQ(WriteConfigBlock(kSettingsBlock, bytes), kBlockOk);

    ASSERT_TRUE(ReadMainSettings());
    const TServerSettings& s = Engine().Settings;
    EXPECT_EQ(s.PeriodicDialTimes[100], 1);
    EXPECT_EQ(s.PeriodicDialTimes[101], 0);
    EXPECT_EQ(s.PermanentDialTimes[100], 0);
    EXPECT_EQ(s.DialPermanently, kOn);
    EXPECT_EQ(s.LayoutConverted, kOn);
    EXPECT_EQ(s.SMTPPort, 25);
    EXPECT_EQ(s.DialForPOP3Mail, kOn);  // -13 never survives a read
    // Conversion also copies the mail dial times into the POP3 dial times.
    EXPECT_EQ(s.POP3MailDialTimes, s.MailDialTimes);
    EXPECT_EQ(s.DialUpServiceState, kServiceOn);
}

// The block file content is not readable as the requested blocks, so every read fails. The
// settings, proxy list and accounts already in memory are left untouched.
TEST_F(SettingsBlocksTest, DamagedFileKeepsEverythingAndIsLogged) {
    Engine().Settings.SMTPPort = 2525;
    TIPAccessEntry e;
    e.Address = 7;
    Engine().ProxyAccessList = {e};
    TPOP3Account a;
    a.Mailbox = "kept";
    Engine().POP3Accounts = {a};
    testsupport::WriteFile(dir / "mxhub.cfg", "CFGF\1\0\0\0\x0c\0\0\0BLCK\2\0\0\0\x1c\0\0\0\xff\xff\0\0short");

    EXPECT_FALSE(ReadMainSettings());
    EXPECT_FALSE(ReadProxyAccessList());
    EXPECT_FALSE(ReadPOP3Accounts());
    EXPECT_EQ(Engine().Settings.SMTPPort, 2525);
    ASSERT_EQ(Engine().ProxyAccessList.size(), 1u);
    EXPECT_EQ(Engine().POP3Accounts.at(0).Mailbox, "kept");
    const auto lines = view->Lines();
    ASSERT_FALSE(lines.empty());
    // The log line is Czech, and only the part naming error 2 and block 4 is matched.
    EXPECT_NE(lines.back().find("Chyba 2 při čtení bloku 4 ze souboru"), std::string::npos) << lines.back();
    Bytes list;
    EXPECT_FALSE(ReadAntispamList(list));
    std::vector<TIPAccessEntry> filter;
    EXPECT_FALSE(ReadWWWIPFilter(filter));
}

// The block file lies in a folder that does not exist, so every save fails.
TEST_F(SettingsBlocksTest, WriteFailureIsReportedAndLoggedAsDebugLine) {
    SetBlockFileName(dir / "missing" / "mxhub.cfg");
    Engine().DebugLog = true;
    Engine().TickTime = common::EncodeDateTime({2026, 12, 12, 8, 5, 9});
    EXPECT_EQ(SaveMainSettings(), 1);
    EXPECT_EQ(SavePOP3Accounts(), 1);
    const auto lines = view->Lines();
    ASSERT_FALSE(lines.empty());
    // With DebugLog on, the error line starts with the tick time's clock part and " * ", and
    // quotes the full file path.
    EXPECT_EQ(lines.back(), "08:05:09 * Chyba 2 při zápisu do souboru \"" + (dir / "missing" / "mxhub.cfg").string() + "\"!");
    // The list writers report failure in two styles: 1 from the int-returning ones, false from the
    // bool ones.
    EXPECT_EQ(WriteProxyAccessList({}), 1);
    EXPECT_FALSE(WriteAntispamList({}));
}

TEST_F(SettingsBlocksTest, AccessListsHoldAtMost1335Entries) {
    std::vector<TIPAccessEntry> list(kMaxIPAccessEntries);
    // Addresses 1 to N let the last entry read back prove both order and completeness.
    for (std::size_t i = 0; i < list.size(); ++i) list[i].Address = static_cast<std::uint32_t>(i + 1);
    ASSERT_EQ(WriteProxyAccessList(list), 0);
    ASSERT_EQ(WriteRelayIPFilter(list), 0);
    list.push_back({});
    // An oversized list is refused whole, so the earlier proxy list stays and the WWW filter is
    // never created.
    EXPECT_EQ(WriteProxyAccessList(list), 1);  // the 1336th entry is refused, nothing written
    EXPECT_EQ(WriteWWWIPFilter(list), 1);
    ASSERT_TRUE(ReadProxyAccessList());
    EXPECT_EQ(Engine().ProxyAccessList.size(), kMaxIPAccessEntries);
    EXPECT_EQ(Engine().ProxyAccessList.back().Address, kMaxIPAccessEntries);
    std::vector<TIPAccessEntry> filter;
    ASSERT_TRUE(ReadWWWIPFilter(filter));
    // A block that was never written reads as success with an empty list.
    EXPECT_TRUE(filter.empty());  // never written
    ASSERT_TRUE(ReadRelayIPFilter(filter));
    EXPECT_EQ(filter.size(), kMaxIPAccessEntries);
    Bytes none;
    std::uint32_t size = 0;
    // Asking for zero bytes still reports the stored size: 1335 entries of 46 bytes each make
    // 61410.
    ASSERT_EQ(ReadConfigBlock(kProxyAccessBlock, none, size, 0), kBlockOk);
    EXPECT_EQ(size, kMaxIPAccessEntries * kIPAccessEntrySize);
    EXPECT_EQ(size, 61410u);
}

// Accounts saved and read back compare equal. An unwritten URL black list reads as success with no
// data.
TEST_F(SettingsBlocksTest, AccountsAndTextListsRoundTrip) {
    TPOP3Account a;
    a.Mailbox = "jan";
    a.Server = "pop.isp.cz";
    a.TargetUser = "PODLEADR";
    Engine().POP3Accounts = {a, a};
    ASSERT_EQ(SavePOP3Accounts(), 0);
    Engine().POP3Accounts.clear();
    ASSERT_TRUE(ReadPOP3Accounts());
    ASSERT_EQ(Engine().POP3Accounts.size(), 2u);
    EXPECT_FALSE(POP3AccountsDiffer(Engine().POP3Accounts, std::vector{a, a}));

    const Bytes routes = EncodeTextList({"firma.cz 10.0.0.5"});
    ASSERT_TRUE(WritePresetRoutes(routes));
    ASSERT_TRUE(WriteMappingList(EncodeTextList({"tcp 80 0.0.0.0:80 web:80"})));
    Bytes back;
    ASSERT_TRUE(ReadPresetRoutes(back));
    EXPECT_EQ(back, routes);
    ASSERT_TRUE(ReadURLBlackList(back));
    EXPECT_TRUE(back.empty());

    // Accounts make POP3 a listed service even in a group without the POP3 server.
    StartGroup(2);
    Engine().Settings = DefaultSettings(2);
    // The config file name is set with group 1, where the two accounts were saved, while the
    // settings stay group 2's defaults.
    SetConfigFileName(dir.path(), 1);
    ASSERT_TRUE(ReadMainSettings());
    EXPECT_EQ(Engine().Settings.POP3ServiceState, kServiceOn);
}

// Each case starts from group-1 defaults with empty INI facts and a mapping block size of 0. It
// adjusts them, derives the states and checks one result. The cases pin the rules: WWW follows the
// INI, and on without it becomes removed. PROXY follows a mapping block over one byte or an FTP
// port, and a set state is kept. DIAL-UP follows DialUpOn, while a set off is kept.
TEST(ServiceStates, DerivationTable) {
    struct Case {
        const char* name;
        std::function<void(TServerSettings&, ProxyIniFacts&, std::size_t&)> setup;
        std::function<void(const TServerSettings&)> check;
    } cases[] = {
        {"WWW on from the INI even when off in the list",
         [](TServerSettings& s, ProxyIniFacts& i, std::size_t&) { s.WWWServiceState = kServiceOff; i.WWWServer1 = true; },
         [](const TServerSettings& s) { EXPECT_EQ(s.WWWServiceState, kServiceOn); }},
        {"WWW off stays off without the INI",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.WWWServiceState = kServiceOff; },
         [](const TServerSettings& s) { EXPECT_EQ(s.WWWServiceState, kServiceOff); }},
        {"WWW on becomes removed without the INI",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.WWWServiceState = kServiceOn; },
         [](const TServerSettings& s) { EXPECT_EQ(s.WWWServiceState, kServiceRemoved); }},
        {"LDAP from the INI port",
         [](TServerSettings&, ProxyIniFacts& i, std::size_t&) { i.LDAPPort = true; },
         [](const TServerSettings& s) { EXPECT_EQ(s.LDAPServiceState, kServiceOn); }},
        {"PROXY from a mapping block longer than one byte",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t& m) { s.NSOn = s.RealAudioProxyOn = 0; m = 2; },
         [](const TServerSettings& s) { EXPECT_EQ(s.ProxyServiceState, kServiceOn); }},
        {"PROXY removed with a one-byte mapping block",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t& m) { s.NSOn = s.RealAudioProxyOn = 0; m = 1; },
         [](const TServerSettings& s) { EXPECT_EQ(s.ProxyServiceState, kServiceRemoved); }},
        {"PROXY from the FTP proxy port",
         [](TServerSettings& s, ProxyIniFacts& i, std::size_t&) { s.NSOn = s.RealAudioProxyOn = 0; i.FTPPort = true; },
         [](const TServerSettings& s) { EXPECT_EQ(s.ProxyServiceState, kServiceOn); }},
        {"a set PROXY state is kept",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.ProxyServiceState = kServiceOff; },
         [](const TServerSettings& s) { EXPECT_EQ(s.ProxyServiceState, kServiceOff); }},
        {"DIAL-UP on follows DialUpOn",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.DialUpServiceState = kServiceOff; s.DialUpOn = kOn; },
         [](const TServerSettings& s) { EXPECT_EQ(s.DialUpServiceState, kServiceOn); }},
        {"DIAL-UP on without DialUpOn is removed",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.DialUpServiceState = kServiceOn; },
         [](const TServerSettings& s) { EXPECT_EQ(s.DialUpServiceState, kServiceRemoved); }},
        {"DIAL-UP off stays off",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.DialUpServiceState = kServiceOff; },
         [](const TServerSettings& s) { EXPECT_EQ(s.DialUpServiceState, kServiceOff); }},
        {"DHCP from DHCPServerOn; SSL WWW untouched",
         [](TServerSettings& s, ProxyIniFacts&, std::size_t&) { s.DHCPServerOn = 1; },
         [](const TServerSettings& s) {
             EXPECT_EQ(s.DHCPServiceState, kServiceOn);
             EXPECT_EQ(s.SSLWWWServiceState, kServiceUnset);
         }},
    };
    // SCOPED_TRACE names the failing case, and fresh values per case keep the cases independent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TServerSettings s = DefaultSettings(1);
        ProxyIniFacts ini;
        std::size_t mapping = 0;
        c.setup(s, ini, mapping);
        DeriveServiceStates(s, 1, ini, mapping, 0);
        c.check(s);
    }
}

// The credential is the user, a colon and a 32-digit hex digest of the inputs; an empty user gives
// an empty credential whatever the password. Each save hands the credential to mailxfer, which
// then verifies the password.
TEST_F(SettingsBlocksTest, AdminCredentialFollowsTheSettings) {
    struct Case {
        const char* user;
        const char* password;
        const char* credential;  // digests computed apart from this code
    } cases[] = {
        {"admin", "heslo", "admin:0cb7843aee4975ead139a180d16058e1"},
        {"u", "p", "u:1d6fbbeed2581af35a574299af789db8"},
        {"správce", "tajné", "správce:2f115fc7d29164f029831f2e40c2f802"},  // UTF-8 bytes
        {"root", "", "root:7708a8c53c5d5c96794c72257f038293"},
        {"", "ignored", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(BuildAdminCredential(c.user, c.password), c.credential);
        Engine().Settings.AdminUser = c.user;
        Engine().Settings.AdminPassword = c.password;
        ASSERT_EQ(SaveMainSettings(), 0);
        EXPECT_EQ(mailxfer::GetAdmin(), c.credential);
        // Verification is skipped for the empty user, which has no credential.
        if (*c.user) {
            EXPECT_TRUE(mailxfer::VerifyMailVyxAdminPassword(c.user, c.password));
            EXPECT_FALSE(mailxfer::VerifyMailVyxAdminPassword(c.user, "wrong"));
        }
    }
    Engine().Settings.AdminUser = "x";
    // Reading replaces the in-memory user with the stored one, the empty user saved last, so the
    // handed-over credential becomes empty.
    ASSERT_TRUE(ReadMainSettings());  // reading hands over what is stored
    EXPECT_EQ(mailxfer::GetAdmin(), "");
}

}  // namespace
}  // namespace engine
