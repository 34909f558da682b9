/*
 * Tests for loading the service settings that admin sessions edit. The INI loaders fill a
 * TServiceSettings record, usually both an Original and an Edited copy. The tests cover built-in
 * defaults when no INI exists, twin "x" keys chosen by the service state, address and
 * percent-escaped text parsing, FastCGI sections and where each group's INI file is looked up.
 * Lists are taken from config blocks and engine state, and dial-up entries from the phone book.
 * The services-list operations are also covered, along with a bounded table of admin sessions with
 * random hexadecimal ids. Each test that reads an INI first calls UseOffice so that paths resolve.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ip_utils.h"
#include "engine/settings_blocks.h"
#include "service_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

class ServiceSettingsLoad : public ServiceTest {};

// With no INI written, the whole load still returns 0, and every field checked here holds its
// built-in default.
TEST_F(ServiceSettingsLoad, MissingIniGivesEveryDefault) {
    UseOffice();
    engine::TServiceSettings s;
    ASSERT_EQ(engine::LoadAllServiceSettings(s), 0);
    EXPECT_EQ(s.GeneralOriginal.RemoteControl, 1);
    EXPECT_EQ(s.GeneralOriginal.UseIPFilterRMC, 1);
    EXPECT_EQ(s.GeneralOriginal.LocalFTP, 0);
    EXPECT_EQ(s.DHCPOriginal.LeaseMinutes, 1440);
    EXPECT_EQ(s.LDAPOriginal.LDAPPort, 389);
    EXPECT_EQ(s.LDAPOriginal.LDAPIP, 0u);
    EXPECT_EQ(s.WWWOriginal.Server.Port, 80);
    EXPECT_FALSE(s.WWWOriginal.Server.Enabled);
    EXPECT_EQ(s.SSLWWWOriginal.Port, 80);
    EXPECT_TRUE(s.ProxyOriginal.HTTPProxyOn);
    EXPECT_EQ(s.ProxyOriginal.FTPPort, 21);
    EXPECT_EQ(s.ProxyOriginal.TelnetPort, 23);
    EXPECT_EQ(s.ProxyOriginal.Net2PhonePort, 0);
    EXPECT_EQ(s.ProxyOriginal.Anonymous, 1);
    EXPECT_EQ(s.ProxyOriginal.ForwardHost, "");
    EXPECT_EQ(s.ProxyOriginal.CacheTidy, 60);
    EXPECT_EQ(s.ProxyOriginal.CacheSize, 2048);
    EXPECT_EQ(s.ProxyOriginal.CacheExpire, 24);
    EXPECT_EQ(s.ProxyOriginal.SocksPort, 1080);
    EXPECT_EQ(s.ProxyOriginal.RealAudioPort, 1090);
    // Without Cipher keys in [ssleay], the list is the built-in one of eleven names; its first and
    // last names are pinned to catch reordering.
    EXPECT_EQ(s.CipherList, engine::BuiltInCipherNames());
    ASSERT_EQ(s.CipherList.size(), 11u);
    EXPECT_EQ(s.CipherList.front(), "NULL-MD5");
    EXPECT_EQ(s.CipherList.back(), "DES-CBC3-MD5");
    EXPECT_TRUE(s.FastCGIOriginal.empty());
    // Options of the default settings: relay faxes on, sending on, relaying for own users only.
    EXPECT_TRUE(s.SMTPOriginal.RelayFaxes);
    EXPECT_TRUE(s.SMTPOriginal.SendingOn);
    EXPECT_TRUE(s.SMTPOriginal.RelayForOwnUsersOnly);
    // This interval stays zero after a full load, so nothing in LoadAllServiceSettings fills it.
    EXPECT_EQ(s.SMTPOriginal.QueueScanInterval, 0) << "not loaded";
    EXPECT_EQ(s.SMTPEdited.SMTPPort, 25);
}

// The INI gives each proxy port a plain key of 0, and some of them an "x" twin with another value.
// Which of the two the loader reads depends on ProxyServiceState at load time.
TEST_F(ServiceSettingsLoad, TwinKeysGiveTheKeptValueWhileTheProxyIsOff) {
    UseOffice();
    WriteIni(
        "[Proxy]\r\nFTPPort=0\r\nFTPPortx=2121\r\nTelnetPort=0\r\n"
        "[Net2Phone]\r\nPort=0\r\nPortx=6801\r\n"
        "[wwwserver0]\r\nproxy=0\r\nproxyx=1\r\n");
    struct Case {
        std::int32_t state;
        int ftp, telnet, net2phone;
        bool http;
    };
    // Off and removed both read the twins (2121, 6801 and proxyx=1, so HTTP proxy on), while on
    // reads the plain keys (0, 0 and off).
    for (const Case& c :
         {Case{engine::kServiceOff, 2121, 0, 6801, true}, Case{engine::kServiceRemoved, 2121, 0, 6801, true},
          Case{engine::kServiceOn, 0, 0, 0, false}}) {
        // The state is set on the engine settings before the load, because the loader reads it
        // from there rather than from s.
        engine::Engine().Settings.ProxyServiceState = c.state;
        engine::TServiceSettings s;
        engine::LoadProxySettings(s);
        EXPECT_EQ(s.ProxyOriginal.FTPPort, c.ftp) << c.state;
        // TelnetPort has no twin key, so it is 0 in every state.
        EXPECT_EQ(s.ProxyOriginal.TelnetPort, c.telnet) << "no twin: the plain key";
        EXPECT_EQ(s.ProxyOriginal.Net2PhonePort, c.net2phone);
        EXPECT_EQ(s.ProxyOriginal.HTTPProxyOn, c.http);
        // The Edited copy receives the same value as the Original one.
        EXPECT_EQ(s.ProxyEdited.FTPPort, c.ftp);
    }
}

// Unlike the proxy, the LDAP port takes portx whenever it is present, in the on and off states
// alike. Without portx the plain port is used, even 0, and with neither key the default is 389.
TEST_F(ServiceSettingsLoad, LdapPortTakesTheTwinWhateverTheState) {
    UseOffice();
    struct Case {
        const char* ini;
        int port;
    };
    for (const Case& c : {Case{"[ldap]\r\nport=0\r\nportx=1389\r\n", 1389}, Case{"[ldap]\r\nport=0\r\n", 0},
                          Case{"[ldap]\r\nip=10.1.2.3\r\n", 389}}) {
        // Each case rewrites the INI, so no key from an earlier case survives.
        WriteIni(c.ini);
        for (std::int32_t state : {engine::kServiceOn, engine::kServiceOff}) {
            engine::Engine().Settings.LDAPServiceState = state;
            engine::TServiceSettings s;
            engine::LoadLDAPSettings(s);
            EXPECT_EQ(s.LDAPOriginal.LDAPPort, c.port) << c.ini << state;
        }
    }
    engine::TServiceSettings s;
    engine::LoadLDAPSettings(s);
    EXPECT_EQ(s.LDAPOriginal.LDAPIP, engine::MakeIP(10, 1, 2, 3));
}

// A wildcard, an all-zero address with surrounding blanks, unparseable text and an octet over 255
// all give 0. Only a valid dotted quad yields its MakeIP value.
TEST_F(ServiceSettingsLoad, AddressKeys) {
    UseOffice();
    struct Case {
        const char* text;
        std::uint32_t ip;
    };
    for (const Case& c :
         {Case{"*", 0}, Case{" 0.0.0.0 ", 0}, Case{"192.168.1.20", engine::MakeIP(192, 168, 1, 20)},
          Case{"bogus", 0}, Case{"300.1.1.1", 0}}) {
        WriteIni(std::string("[wwwserver0]\r\nip=") + c.text + "\r\n");
        engine::TServiceSettings s;
        engine::LoadWWWSettings(s);
        EXPECT_EQ(s.WWWOriginal.Server.IP, c.ip) << c.text;
    }
}

TEST_F(ServiceSettingsLoad, WebSectionsTextsAndForwardHost) {
    UseOffice();
    // CgiPath is percent-escaped: %2f becomes "/" and %20 a space. Cipher3 follows a missing
    // Cipher2, and the expected list stops at that gap. A defexpirationtime of 7200 becomes a
    // lease of 120 minutes, i.e. seconds divided by 60.
    WriteIni(
        "[wwwserver0]\r\nwww=1\r\nSendDir=C:\\www\r\nCgiPath=%2fcgi%20bin\r\nPort=8080\r\nUseIPFilter=1\r\n"
        "[wwwserver1]\r\nwww=0\r\nPort=443\r\n"
        "[Proxy]\r\nForwardHost=up.example.cz\r\n"
        "[dhcp]\r\ndefexpirationtime=7200\r\n"
        "[main]\r\nremotecontrol=0\r\nlocalftpport=2100\r\n"
        "[ssleay]\r\nCipher0=RC4-MD5\r\nCipher1=DES-CBC-SHA\r\nCipher3=ignored\r\ncert=C:\\ssl\\server."
        "pem\r\n");
    engine::TServiceSettings s;
    engine::LoadAllServiceSettings(s);
    EXPECT_TRUE(s.WWWOriginal.Server.Enabled);
    EXPECT_EQ(s.WWWOriginal.Server.SendDir, "C:\\www");
    EXPECT_EQ(s.WWWOriginal.Server.CgiPath, "/cgi bin");
    EXPECT_EQ(s.WWWOriginal.Server.Port, 8080);
    EXPECT_TRUE(s.WWWOriginal.Server.UseIPFilter);
    // The port of [wwwserver1] feeds the SSL WWW settings, not the plain server.
    EXPECT_EQ(s.SSLWWWOriginal.Port, 443);
    EXPECT_EQ(s.ProxyOriginal.ForwardHost, "up.example.cz") << "wwwserver0 has none";
    EXPECT_EQ(s.DHCPOriginal.LeaseMinutes, 120);
    EXPECT_EQ(s.GeneralOriginal.RemoteControl, 0);
    EXPECT_EQ(s.GeneralOriginal.LocalFTPPort, 2100);
    EXPECT_THAT(s.CipherList, ElementsAre("RC4-MD5", "DES-CBC-SHA"));
    EXPECT_EQ(s.SSLOriginal.Cert, "C:\\ssl\\server.pem");

    // A ForwardHost key in [wwwserver0] overrides [Proxy] even when it is empty; only an absent
    // key falls back to [Proxy].
    WriteIni("[wwwserver0]\r\nForwardHost=\r\n[Proxy]\r\nForwardHost=up.example.cz\r\n");
    engine::LoadProxySettings(s);
    EXPECT_EQ(s.ProxyOriginal.ForwardHost, "") << "an empty value in wwwserver0 is a value";
}

// Sections are picked by an AppClass name prefix, compared without regard to case. appclass7,
// whose AppClass is empty, and APPCLAS, shorter than the prefix, yield no entry. The two kept
// entries follow file order.
TEST_F(ServiceSettingsLoad, FastCGISectionsByNameAndAppClass) {
    UseOffice();
    WriteIni(
        "[appclass7]\r\nAppClass=\r\nRegion=r7\r\n"
        "[AppClassX]\r\nAppClass=perl\r\nRegion=/perl\r\nBindPath=:9000\r\nAppPath=C:\\perl.exe\r\n"
        "InitVars=A%3d1%26B%3d2\r\n"
        "[APPCLAS]\r\nAppClass=short\r\n"
        "[AppClass1]\r\nAppClass=php\r\nRole=3\r\n");
    engine::TServiceSettings s;
    engine::LoadFastCGISettings(s);
    ASSERT_EQ(s.FastCGIOriginal.size(), 2u);
    // The perl section has no Role key yet expects Role 1, the default. InitVars is
    // percent-decoded, so %3d and %26 become "=" and "&".
    EXPECT_EQ(s.FastCGIOriginal[0],
              engine::MakeFastCGIApplication("perl", "/perl", ":9000", "C:\\perl.exe", 1, "A=1&B=2"));
    // Fields missing from the section split back as empty strings, while the given Role 3 is kept.
    EXPECT_THAT(engine::SplitFastCGIApplication(s.FastCGIOriginal[1]),
                ElementsAre("php", "", "", "", "3", ""));
    EXPECT_EQ(s.FastCGIEdited, s.FastCGIOriginal);
}

// Group 7 has its own INI, named with the group number in its extension. The office copy for group
// 7 wins over group 1's file.
TEST_F(ServiceSettingsLoad, IniFilePerGroupInTheOfficeElseTheProgramFolder) {
    UseOffice(7);
    WriteIni("[Proxy]\r\nAnonymous=0\r\n", 7);
    WriteIni("[Proxy]\r\nAnonymous=5\r\n", 1);
    engine::TServiceSettings s;
    engine::LoadProxySettings(s);
    EXPECT_EQ(s.ProxyOriginal.Anonymous, 0);
    EXPECT_EQ(fs::path(engine::ProxyIniPath()).filename(), "circuitgw.i07");

    // With OfficeDir cleared, the same file name is looked up in the program folder, and reloading
    // into the same s overwrites the earlier value.
    engine::Engine().OfficeDir.clear();
    testsupport::WriteFile(programDir_ / "circuitgw.i07", "[Proxy]\r\nAnonymous=9\r\n");
    engine::LoadProxySettings(s);
    EXPECT_EQ(s.ProxyOriginal.Anonymous, 9);
}

// The WWW IP filter and the antispam list come from config blocks written here. The proxy access
// list, the POP3 accounts and the preset routes are copied from engine state.
TEST_F(ServiceSettingsLoad, ListsComeFromTheBlocksAndTheEngine) {
    UseOffice();
    engine::TIPAccessEntry entry;
    entry.Address = engine::MakeIP(10, 0, 0, 0);
    entry.Mask = engine::MakeIP(255, 0, 0, 0);
    ASSERT_EQ(engine::WriteWWWIPFilter(std::vector{entry}), 0);
    ASSERT_TRUE(engine::WriteAntispamList(engine::EncodeTextList({"rbl.example.cz"})));
    // Two identical entries both arrive in the Edited list; duplicates are not merged.
    engine::Engine().ProxyAccessList = {entry, entry};
    engine::TPOP3Account account;
    account.Mailbox = "jan";
    engine::Engine().POP3Accounts = {account};
    engine::Engine().PresetRoutes = engine::EncodeTextList({"example.cz relay.example.cz"});

    engine::TServiceSettings s;
    engine::LoadAllServiceSettings(s);
    EXPECT_EQ(s.WWWOriginal.IPFilter.size(), 1u);
    EXPECT_EQ(s.SMTPOriginal.AntispamList, engine::EncodeTextList({"rbl.example.cz"}));
    EXPECT_EQ(s.SMTPOriginal.RouteList, engine::Engine().PresetRoutes);
    EXPECT_EQ(s.ProxyEdited.AccessList.size(), 2u);
    ASSERT_EQ(s.POP3Edited.Accounts.size(), 1u);
    EXPECT_EQ(s.POP3Edited.Accounts[0].Mailbox, "jan");
}

// The 23 phone-book entries are all stored, so the entry storage grows past whatever it starts
// with. When dial-up is unsupported, the entries are emptied and RunState's flag is cleared.
TEST_F(ServiceSettingsLoad, DialUpEntriesGrowUntilTheyFitAndAMissingDialUpIsNoted) {
    UseOffice();
    std::vector<mailxfer::control::PhoneBookEntry> book;
    // Entry names with non-ASCII text are expected back unchanged.
    for (int i = 0; i < 23; ++i) book.push_back({"Spojení " + std::to_string(i), "modem"});
    mailxfer::control::SetDialUpSupported(true);
    mailxfer::control::SetPhoneBook(book);
    engine::RunState().DialUpSupported = true;
    engine::TServiceSettings s;
    engine::LoadDialUpSettings(s);
    ASSERT_EQ(s.DialUpEntryCount, 23);
    EXPECT_EQ(s.DialUpEntries[22], "Spojení 22");
    EXPECT_TRUE(engine::RunState().DialUpSupported);

    mailxfer::control::SetDialUpSupported(false);
    engine::LoadDialUpSettings(s);
    EXPECT_EQ(s.DialUpEntryCount, 0);
    EXPECT_TRUE(s.DialUpEntries.empty());
    EXPECT_FALSE(engine::RunState().DialUpSupported);
}

// The copy taken before the calls lets each step be compared against the loaded values.
TEST_F(ServiceSettingsLoad, ServicesListOperations) {
    UseOffice();
    engine::TServiceSettings s;
    engine::LoadAllServiceSettings(s);
    const engine::TServiceSettings before = s;
    // None of these three names changes the WWW server state or the SSL WWW enabled flag; FAX
    // matches no service.
    engine::SetServiceState(s, "SSL WWW server", true);
    engine::SetServiceState(s, "SSL WWW", false);
    engine::SetServiceState(s, "FAX", true);
    EXPECT_EQ(s.WWWEdited.Server.State, before.WWWEdited.Server.State);
    EXPECT_EQ(s.SSLWWWEdited.Enabled, before.SSLWWWEdited.Enabled);

    // The key drops surrounding blanks and the trailing "server" word, while a multiword key such
    // as "SSL WWW" is kept whole.
    EXPECT_EQ(engine::GetServiceKey("  DHCP  server"), "DHCP");
    EXPECT_EQ(engine::GetServiceKey("SSL WWW"), "SSL WWW");
    // Enabling DHCP sets both the service state and the DHCPServerOn flag.
    engine::SetServiceState(s, "DHCP server", true);
    EXPECT_EQ(s.DHCPEdited.State, engine::kServiceOn);
    EXPECT_EQ(s.DHCPEdited.DHCPServerOn, engine::kOn);
    engine::SetServiceState(s, "WWW server", true);
    EXPECT_EQ(s.WWWEdited.Server.State, engine::kServiceOn);
    // Enabling WWW when neither the plain nor the SSL server is enabled turns on the plain one.
    EXPECT_TRUE(s.WWWEdited.Server.Enabled) << "neither server was enabled";
    s.SSLWWWEdited.Enabled = true;
    // Disabling WWW clears the enabled flags of both the plain and the SSL server.
    engine::SetServiceState(s, "WWW", false);
    EXPECT_EQ(s.WWWEdited.Server.State, engine::kServiceOff);
    EXPECT_FALSE(s.WWWEdited.Server.Enabled);
    EXPECT_FALSE(s.SSLWWWEdited.Enabled);
    engine::SetServiceState(s, "DIAL-UP", true);
    EXPECT_EQ(s.DialUpEdited.State, engine::kServiceOn);
    // Removing a service marks only the Edited copy as removed; for DHCP it also zeroes
    // DHCPServerOn.
    engine::RemoveService(s, "DHCP");
    EXPECT_EQ(s.DHCPEdited.State, engine::kServiceRemoved);
    EXPECT_EQ(s.DHCPEdited.DHCPServerOn, 0);
    engine::RemoveService(s, "PROXY");
    EXPECT_EQ(s.ProxyEdited.State, engine::kServiceRemoved);
    EXPECT_EQ(s.ProxyOriginal.State, before.ProxyOriginal.State) << "originals stay";
}

// "?" checks the certificate named by the cert key in [ssleay], while a path checks that file
// itself.
TEST_F(ServiceSettingsLoad, SSLCertificateLookup) {
    UseOffice();
    const fs::path pem = officeDir_ / "server.pem";
    WriteIni("[ssleay]\r\ncert=" + pem.string() + "\r\n");
    EXPECT_FALSE(engine::SSLCertExists("?"));
    testsupport::WriteFile(pem, "PEM");
    EXPECT_TRUE(engine::SSLCertExists("?"));
    EXPECT_TRUE(engine::SSLCertExists(pem.string()));
    EXPECT_FALSE(engine::SSLCertExists((officeDir_ / "other.pem").string()));
}

class AdminSessions : public ServiceTest {};

// A fake random source with seed 7 makes the ids repeatable. Passing nullptr afterwards restores
// the default source, so later tests are not affected.
TEST_F(AdminSessions, RandomIdsAndTheEleventhPushesOutTheOldest) {
    common::SetRandom(std::make_shared<common::FakeRandom>(7));
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(engine::NewAdminSession()->SessionId);
    common::SetRandom(nullptr);
    EXPECT_EQ(engine::AdminSessionCount(), 10u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        if (i > 0) {
            // Consecutive ids must not differ by one, which shows they are drawn at random rather
            // than counted.
            EXPECT_NE(ids[i], ids[i - 1] + 1) << "not counted up";
        }
        ASSERT_NE(engine::FindAdminSession(ids[i]), nullptr);
    }
    // The table holds ten sessions, so an eleventh pushes out the oldest, ids[0], and the count
    // stays at 10.
    const engine::TServiceSettings* eleventh = engine::NewAdminSession();
    EXPECT_EQ(engine::AdminSessionCount(), 10u);
    EXPECT_EQ(engine::FindAdminSession(ids[0]), nullptr);
    EXPECT_NE(engine::FindAdminSession(ids[1]), nullptr);
    EXPECT_EQ(engine::FindAdminSession(eleventh->SessionId), eleventh);

    // The expression picks an id other than ids[1]; closing it is expected to match no session.
    engine::CloseAdminSession(0x12345678 == ids[1] ? 1 : 0x12345678);
    EXPECT_EQ(engine::AdminSessionCount(), 10u) << "an unknown id changes nothing";
    engine::CloseAdminSession(ids[1]);
    EXPECT_EQ(engine::FindAdminSession(ids[1]), nullptr);
    EXPECT_EQ(engine::AdminSessionCount(), 9u);
}

// Ids render as eight zero-padded uppercase hex digits. Parsing accepts exactly eight hex digits
// in either case and rejects seven digits, a non-hex letter or a sign.
TEST_F(AdminSessions, IdentifierText) {
    EXPECT_EQ(engine::SessionIdText(0x1), "00000001");
    EXPECT_EQ(engine::SessionIdText(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(engine::ParseSessionId("deadBEEF"), 0xDEADBEEFu);
    EXPECT_EQ(engine::ParseSessionId("0000001"), std::nullopt);
    EXPECT_EQ(engine::ParseSessionId("0000000G"), std::nullopt);
    EXPECT_EQ(engine::ParseSessionId("+0000001"), std::nullopt);
}

// A session's id survives both a full load and ClearServiceSettings, which empties the loaded data
// such as the cipher list.
TEST_F(AdminSessions, SessionRecordsLoadAndKeepTheirId) {
    UseOffice();
    engine::TServiceSettings* s = engine::NewAdminSession();
    const std::uint32_t id = s->SessionId;
    engine::LoadAllServiceSettings(*s);
    EXPECT_EQ(s->SessionId, id);
    engine::ClearServiceSettings(*s);
    EXPECT_EQ(s->SessionId, id);
    EXPECT_TRUE(s->CipherList.empty());
}

}  // namespace
}  // namespace enginetest
