#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ip_utils.h"
#include "engine/settings_blocks.h"
#include "service_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// c.rfind(x, 0) == 0 is a prefix test. The name must be followed by "(" or match exactly:
// "SMTPSetParams" keeps "SMTPSetParams(0,9)" but not "SMTPSetParams2(...)", whose next character
// is '2'.
std::vector<std::string> Named(const std::vector<std::string>& calls, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (c.rfind(std::string(name) + "(", 0) == 0 || c == name) out.push_back(c);
    }
    return out;
}

class ServiceSave : public ServiceTest {
  protected:
    // A running server whose proxy service is on with SOCKS, the DNS proxy and the streaming proxy.
    void StartServer(const std::string& ini = "[wwwserver0]\r\nSSL=0\r\n[wwwserver1]\r\nSSL=1\r\n") {
        // Writes the settings and the INI file before Init, which reads them.
        MakeOffice();
        engine::TServerSettings s = QuietSettings();
        s.ProxyServiceState = engine::kServiceOn;
        // The chained assignment switches all three on.
        s.SocksServerOn = s.NSOn = s.RealAudioProxyOn = engine::kOn;
        // Ports of the test's own, so parallel tests do not clash on SOCKS or the streaming proxy.
        s.SocksPort = FreePort();
        s.RealAudioPort = FreePort();
        // Only the proxy service is on; the others are off or removed.
        s.SMTPServiceState = s.POP3ServiceState = s.DHCPServiceState = engine::kServiceOff;
        s.LDAPServiceState = s.WWWServiceState = s.DialUpServiceState = engine::kServiceRemoved;
        WriteSettings(s);
        WriteIni(ini);
        // The start puts the streaming proxy on its fixed port, which parallel tests share: it is
        // taken as started there, and the saves below start it on a port of the test's own.
        rtstream::control::SetNextResult("RAProxyStart", 0);
        // The office folder is passed through the "/EMI:" argument. A failed ASSERT here only
        // leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
        ASSERT_TRUE(engine::RunState().SocksRunning);
        ASSERT_TRUE(engine::RunState().NameServerRunning);
        ASSERT_TRUE(engine::RunState().RAProxyRunning);
        // Forgets the start's calls and log lines, so NewLogLines and the call lists show only
        // later saves.
        ClearCalls();
        logCount_ = LogTexts().size();
    }
    void ClearCalls() {
        proxies_->calls.clear();
        circuitgw::control::ClearCalls();
        dnslookup::control::ClearCalls();
        rtstream::control::ClearCalls();
        mailxfer::control::ClearCalls();
    }
    // A new TServiceSettings filled by LoadAllServiceSettings, so its Original and Edited parts
    // reflect what is stored now.
    engine::TServiceSettings Loaded() {
        engine::TServiceSettings s;
        engine::LoadAllServiceSettings(s);
        return s;
    }
    // The log lines written since the server started.
    std::vector<std::string> NewLogLines() const {
        auto all = LogTexts();
        // std::min keeps the start index inside the list; if the log is shorter than logCount_,
        // the result is empty.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(logCount_, all.size())), all.end()};
    }
    // Raw bytes, so tests can compare the block file byte for byte.
    std::string BlockFile() const { return testsupport::ReadFile(officeDir_ / "mxhub.cfg"); }
    std::string Ini(std::string_view section, std::string_view key) const {
        return win::GetPrivateProfileString(section, key, "<none>", IniFile().string());
    }

    std::size_t logCount_ = 0;
};

TEST_F(ServiceSave, SwitchingTheProxyOffZeroesThePlainKeysAndStopsItsServers) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    ASSERT_EQ(s.ProxyOriginal.FTPPort, 21);
    // Switches the proxy service off by the name "PROXY server"; further down, "PROXY" switches it
    // back on.
    engine::SetServiceState(s, "PROXY server", false);
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));

    // Switching off writes 0 into each plain key and keeps the port in the key with the "x"
    // suffix: FTP 21, Telnet 23. Net2Phone has 0 in both.
    EXPECT_EQ(Ini("Proxy", "FTPPort"), "0");
    EXPECT_EQ(Ini("Proxy", "FTPPortx"), "21");
    EXPECT_EQ(Ini("Proxy", "TelnetPort"), "0");
    EXPECT_EQ(Ini("Proxy", "TelnetPortx"), "23");
    EXPECT_EQ(Ini("Net2Phone", "Port"), "0");
    EXPECT_EQ(Ini("Net2Phone", "Portx"), "0");
    EXPECT_EQ(Ini("wwwserver0", "proxy"), "0");
    EXPECT_EQ(Ini("wwwserver0", "proxyx"), "1");
    EXPECT_FALSE(circuitgw::control::Running());
    EXPECT_FALSE(dnslookup::control::Running());
    EXPECT_FALSE(rtstream::control::Running());
    EXPECT_FALSE(engine::RunState().SocksRunning);
    // Each running server is stopped and logged in this order, and the web software is
    // reconfigured last.
    EXPECT_THAT(
        NewLogLines(),
        ElementsAre("SOCKS: SOCKS server zastaven.", "NS: Zpracovávání DNS požadavků ukončeno.",
                    "RAPROXY: RealAudio proxy zastavena.", "HTTP: WWW/Proxy software rekonfigurován."));
    EXPECT_THAT(Named(proxies_->calls, "ConfigWebSoft"), Not(IsEmpty())) << "the web library is reconfigured";
    EXPECT_EQ(engine::Engine().Settings.ProxyServiceState, engine::kServiceOff);

    // Loading again takes the kept ports; switching on puts them back into the plain keys.
    engine::TServiceSettings again = Loaded();
    EXPECT_EQ(again.ProxyOriginal.FTPPort, 21);
    EXPECT_EQ(again.ProxyOriginal.TelnetPort, 23);
    EXPECT_TRUE(again.ProxyOriginal.HTTPProxyOn);
    // Edited while the service is off; switching on writes 2121 into both the plain key and the x
    // key.
    again.ProxyEdited.FTPPort = 2121;
    engine::SetServiceState(again, "PROXY", true);
    ASSERT_TRUE(engine::SaveAllServiceSettings(again, true));
    EXPECT_EQ(Ini("Proxy", "FTPPort"), "2121");
    EXPECT_EQ(Ini("Proxy", "FTPPortx"), "2121");
    EXPECT_EQ(Ini("wwwserver0", "proxy"), "1");
    EXPECT_TRUE(circuitgw::control::Running());
    EXPECT_TRUE(dnslookup::control::Running());
    EXPECT_TRUE(rtstream::control::Running());
}

TEST_F(ServiceSave, UntouchedSaveWritesNothingAndRestartsOnlyWhatItAlwaysRestarts) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string block = BlockFile();
    const std::string ini = testsupport::ReadFile(IniFile());
    engine::TServiceSettings s = Loaded();
    // Nothing was edited, so both files stay byte-identical and nothing is logged.
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));

    EXPECT_EQ(BlockFile(), block);
    EXPECT_EQ(testsupport::ReadFile(IniFile()), ini);
    EXPECT_THAT(NewLogLines(), IsEmpty());
    // Always: the DHCP server, the SMTP option words and both SMTP servers, the proxies' option words.
    EXPECT_THAT(Named(proxies_->calls, "StartDHCP"), ElementsAre("StartDHCP(255.255.255.255 ||)"));
    // No web setting changed, so ConfigWebSoft is not called, while CheckWebSoft runs once.
    EXPECT_THAT(Named(proxies_->calls, "ConfigWebSoft"), IsEmpty());
    EXPECT_THAT(Named(proxies_->calls, "CheckWebSoft"), ElementsAre("CheckWebSoft"));
    EXPECT_THAT(Named(proxies_->calls, "SetLDAP"), IsEmpty());
    EXPECT_THAT(Named(mailxfer::control::Calls(), "SMTPSetParams2"), Not(IsEmpty()));
    // Only the 2-suffixed SMTP call is made; Named's prefix test keeps the two names apart.
    EXPECT_THAT(Named(mailxfer::control::Calls(), "SMTPSetParams"), IsEmpty());
    // No server is stopped or started, while the SOCKS option word is sent again.
    EXPECT_THAT(Named(circuitgw::control::Calls(), "StopSocksServer"), IsEmpty());
    EXPECT_THAT(Named(circuitgw::control::Calls(), "StartSocksServer"), IsEmpty());
    EXPECT_THAT(Named(circuitgw::control::Calls(), "SetSocksFlags"), Not(IsEmpty()));
    EXPECT_THAT(Named(dnslookup::control::Calls(), "StopNameServer"), IsEmpty());
    EXPECT_THAT(Named(dnslookup::control::Calls(), "StartNameServer"), IsEmpty());
    EXPECT_THAT(Named(rtstream::control::Calls(), "RAProxyStop"), IsEmpty());
    EXPECT_THAT(Named(rtstream::control::Calls(), "RAProxyStart"), IsEmpty());

    // Without a block file the settings are written all the same.
    fs::remove(officeDir_ / "mxhub.cfg");
    // The save recreates the settings block at its full size.
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    common::Bytes data;
    std::uint32_t size = 0;
    ASSERT_EQ(engine::ReadConfigBlock(engine::kSettingsBlock, data, size), engine::kBlockOk);
    EXPECT_EQ(size, engine::kServerSettingsSize);
}

TEST_F(ServiceSave, ChangingTheSocksPortRestartsSocksAlone) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    const std::uint16_t port = FreePort();
    // Only the SOCKS port changes, so only SOCKS is restarted, on the new port.
    s.ProxyEdited.SocksPort = port;
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));

    EXPECT_THAT(NewLogLines(), ElementsAre("SOCKS: SOCKS server zastaven.", "SOCKS: SOCKS server zapojen."));
    EXPECT_EQ(circuitgw::control::BoundPort(), port);
    EXPECT_THAT(Named(circuitgw::control::Calls(), "SetSocksPort"),
                ElementsAre("SetSocksPort(" + std::to_string(port) + ",0)"));
    EXPECT_THAT(Named(dnslookup::control::Calls(), "StartNameServer"), IsEmpty());
    EXPECT_THAT(Named(dnslookup::control::Calls(), "StopNameServer"), IsEmpty());
    EXPECT_THAT(Named(rtstream::control::Calls(), "RAProxyStart"), IsEmpty());
    EXPECT_THAT(Named(proxies_->calls, "ConfigWebSoft"), IsEmpty()) << "SOCKS is no web setting";
    // The engine's settings take the new port after the save.
    EXPECT_EQ(engine::Engine().Settings.SocksPort, port);

    // Switching only the DNS proxy off stops it alone.
    ClearCalls();
    logCount_ = LogTexts().size();
    engine::TServiceSettings t = Loaded();
    // The streaming proxy and SOCKS keep running when only the DNS proxy is switched off.
    t.ProxyEdited.NSOn = false;
    ASSERT_TRUE(engine::SaveAllServiceSettings(t, true));
    EXPECT_THAT(NewLogLines(), ElementsAre("NS: Zpracovávání DNS požadavků ukončeno."));
    EXPECT_THAT(Named(circuitgw::control::Calls(), "StopSocksServer"), IsEmpty());
    EXPECT_THAT(Named(rtstream::control::Calls(), "RAProxyStop"), IsEmpty());
    EXPECT_TRUE(engine::RunState().RAProxyRunning);
}

TEST_F(ServiceSave, StreamingProxyStartFailureIsLoggedWithTheResult) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    s.ProxyEdited.RealAudioPort = FreePort();
    rtstream::control::SetNextResult("RAProxyStart", 98);
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    EXPECT_THAT(NewLogLines(), ElementsAre("RAPROXY: RealAudio proxy zastavena.",
                                           "RAPROXY: Chyba při startu Real Audio proxy: 98"));
    EXPECT_FALSE(engine::RunState().RAProxyRunning);
}

TEST_F(ServiceSave, AccessListsCompareAddressesAndMasksOnly) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TIPAccessEntry entry;
    entry.Address = engine::MakeIP(10, 0, 0, 0);
    entry.Mask = engine::MakeIP(255, 0, 0, 0);
    // Set in memory only: the loaded settings see this entry at index 0, which the edits below
    // change.
    engine::Engine().ProxyAccessList = {entry};
    const std::string block = BlockFile();
    engine::TServiceSettings s = Loaded();
    // Deny and the reserved tail are left out of the comparison, so the block stays byte-identical
    // and no ConfigSockd call is made.
    s.ProxyEdited.AccessList[0].Deny = 1;             // byte 0
    s.ProxyEdited.AccessList[0].ReservedTail[0] = 7;  // bytes 36-45
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    EXPECT_EQ(BlockFile(), block);
    EXPECT_THAT(Named(circuitgw::control::Calls(), "ConfigSockd"), IsEmpty());

    // TargetMask is compared: the block changes, the reread list holds the new mask, and SOCKS and
    // the web software are reconfigured.
    s.ProxyEdited.AccessList[0].TargetMask = engine::MakeIP(255, 255, 0, 0);  // bytes 32-35
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    EXPECT_NE(BlockFile(), block);
    ASSERT_TRUE(engine::ReadProxyAccessList());
    ASSERT_EQ(engine::Engine().ProxyAccessList.size(), 1u);
    EXPECT_EQ(engine::Engine().ProxyAccessList[0].TargetMask, engine::MakeIP(255, 255, 0, 0));
    EXPECT_THAT(Named(circuitgw::control::Calls(), "ConfigSockd"), Not(IsEmpty()));
    EXPECT_THAT(Named(proxies_->calls, "ConfigWebSoft"), Not(IsEmpty()));
    // A list longer than a block can hold refuses the save.
    const std::string stored = BlockFile();
    engine::TServiceSettings t = Loaded();
    // 1336 entries exceed the block's limit. The save fails, the error names 1335, and the block
    // file is untouched; 1335 entries are accepted.
    t.SMTPEdited.RelayIPFilter.assign(1336, entry);
    std::string error;
    EXPECT_FALSE(engine::SaveAllServiceSettings(t, true, &error));
    EXPECT_THAT(error, HasSubstr("1335"));
    EXPECT_EQ(BlockFile(), stored);
    t.SMTPEdited.RelayIPFilter.resize(1335);
    EXPECT_TRUE(engine::SaveAllServiceSettings(t, true));
}

TEST_F(ServiceSave, AccountListsIgnoreTheNextCollection) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TPOP3Account account;
    account.Mailbox = "jan";
    account.Password = "heslo";
    account.Server = "pop.example.cz";
    account.TargetUser = "00000001";
    account.IntervalMinutes = 15;
    engine::Engine().POP3Accounts = {account};
    const std::string block = BlockFile();
    engine::TServiceSettings s = Loaded();
    // NextCollection is ignored by the comparison: the block stays the same and the engine keeps
    // 0.0.
    s.POP3Edited.Accounts[0].NextCollection = 46000.5;
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    EXPECT_EQ(BlockFile(), block);
    EXPECT_EQ(engine::Engine().POP3Accounts[0].NextCollection, 0.0);

    struct Change {
        const char* what;
        void (*apply)(engine::TPOP3Account&);
    };
    // Each change alone alters the block. After rereading, POP3AccountsDiffer finds no difference
    // between the stored and edited lists.
    for (const Change& c : {Change{"password", [](engine::TPOP3Account& a) { a.Password = "jine"; }},
                            Change{"APOP", [](engine::TPOP3Account& a) { a.APOP = 1; }},
                            Change{"flags", [](engine::TPOP3Account& a) { a.Flags = 1; }},
                            Change{"keep days", [](engine::TPOP3Account& a) { a.KeepDays = 3; }}}) {
        engine::TServiceSettings t = Loaded();
        c.apply(t.POP3Edited.Accounts[0]);
        const std::string before = BlockFile();
        ASSERT_TRUE(engine::SaveAllServiceSettings(t, true));
        EXPECT_NE(BlockFile(), before) << c.what;
        // Reloads the engine's account list from the block, so Loaded sees what was saved.
        ASSERT_TRUE(engine::ReadPOP3Accounts());
        engine::TServiceSettings reloaded = Loaded();
        EXPECT_FALSE(engine::POP3AccountsDiffer(reloaded.POP3Original.Accounts, t.POP3Edited.Accounts))
            << c.what;
    }
}

TEST_F(ServiceSave, NewFastCGIApplicationGoesToTheNextFreeSection) {
    ASSERT_NO_FATAL_FAILURE(
        StartServer("[wwwserver0]\r\nSSL=0\r\n[wwwserver1]\r\nSSL=1\r\n"
                    "[AppClass0]\r\nAppClass=perl\r\nRole=1\r\n[AppClass1]\r\nAppClass=php\r\nRole=1\r\n"
                    "[appclass5]\r\nAppClass=old\r\n"));
    engine::TServiceSettings s = Loaded();
    // Three applications are loaded, including the one from the lowercase section "appclass5".
    ASSERT_EQ(s.FastCGIEdited.size(), 3u);
    // Removes "old"; the new application takes AppClass2, the lowest index not used by the
    // remaining sections 0 and 1.
    s.FastCGIEdited.erase(s.FastCGIEdited.begin() + 2);  // "old"
    s.FastCGIEdited.push_back(
        engine::MakeFastCGIApplication("ruby", "/rb", ":9001", "C:\\ruby.exe", 2, "X=1 2"));
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));

    EXPECT_EQ(Ini("AppClass2", "AppClass"), "ruby");
    EXPECT_EQ(Ini("AppClass2", "Region"), "/rb");
    EXPECT_EQ(Ini("AppClass2", "Role"), "2");
    // InitVars is escaped in the file: '=' becomes "%3d" and the space "%20".
    EXPECT_EQ(Ini("AppClass2", "InitVars"), "X%3d1%202");
    EXPECT_EQ(Ini("AppClass0", "AppClass"), "perl");
    EXPECT_EQ(Ini("appclass5", "AppClass"), "<none>") << "an application no longer edited is erased";
    EXPECT_THAT(Named(proxies_->calls, "ConfigWebSoft"), Not(IsEmpty()));
    engine::TServiceSettings again = Loaded();
    // Loading again returns exactly the edited list.
    EXPECT_EQ(again.FastCGIOriginal, s.FastCGIEdited);
}

TEST_F(ServiceSave, FailedWriteLeavesEveryFileAndServiceAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TIPAccessEntry entry;
    entry.Address = engine::MakeIP(192, 168, 0, 0);
    entry.Mask = engine::MakeIP(255, 255, 0, 0);
    const std::string block = BlockFile();
    const std::string ini = testsupport::ReadFile(IniFile());
    const engine::TServerSettings settings = engine::Engine().Settings;
    const std::uint16_t socksPort = circuitgw::control::BoundPort();

    engine::TServiceSettings s = Loaded();
    s.ProxyEdited.SocksPort = FreePort();  // block 2 and a SOCKS restart
    s.ProxyEdited.FTPPort = 2121;          // INI file
    s.ProxyEdited.AccessList = {entry};    // block 3
    s.SMTPEdited.SmartHost = "relay.example.cz";
    // The office folder cannot take the INI file: the block file written first is put back.
    engine::SetSaveWriteHook([](const fs::path& file) -> std::error_code {
        if (file.filename() == "circuitgw.ini") return std::make_error_code(std::errc::read_only_file_system);
        return {};
    });
    std::string error;
    EXPECT_FALSE(engine::SaveAllServiceSettings(s, true, &error));
    EXPECT_THAT(error, HasSubstr("circuitgw.ini"));
    EXPECT_EQ(BlockFile(), block);
    EXPECT_EQ(testsupport::ReadFile(IniFile()), ini);
    EXPECT_EQ(engine::Engine().Settings.SocksPort, settings.SocksPort);
    EXPECT_EQ(engine::Engine().Settings.SmartHost, "");
    EXPECT_TRUE(engine::Engine().ProxyAccessList.empty());
    EXPECT_EQ(circuitgw::control::BoundPort(), socksPort);
    EXPECT_THAT(circuitgw::control::Calls(), IsEmpty());
    EXPECT_THAT(proxies_->calls, IsEmpty());
    EXPECT_THAT(Named(mailxfer::control::Calls(), "SMTPSetParams2"), IsEmpty());

    // The block file cannot be written: nothing else is either.
    engine::SetSaveWriteHook([](const fs::path& file) -> std::error_code {
        // The block file is written first; when it fails, the INI file is not written.
        if (file.filename() == "mxhub.cfg") return std::make_error_code(std::errc::no_space_on_device);
        return {};
    });
    EXPECT_FALSE(engine::SaveAllServiceSettings(s, true, &error));
    EXPECT_THAT(error, HasSubstr("mxhub.cfg"));
    EXPECT_EQ(BlockFile(), block);
    EXPECT_EQ(testsupport::ReadFile(IniFile()), ini);
    // Cleared so the case below fails only because of the folder.
    engine::SetSaveWriteHook(nullptr);

    // A folder standing where the INI file should be replaced.
    fs::remove(IniFile());
    // Fails the INI write without a hook. The folder stays in place, and the error is logged with
    // the "Chyba: " prefix.
    fs::create_directory(IniFile());
    engine::TServiceSettings t = Loaded();
    t.ProxyEdited.FTPPort = 2121;
    t.SMTPEdited.SmartHost = "relay.example.cz";
    EXPECT_FALSE(engine::SaveAllServiceSettings(t, true, &error));
    EXPECT_EQ(BlockFile(), block);
    EXPECT_TRUE(fs::is_directory(IniFile()));
    EXPECT_EQ(engine::Engine().Settings.SmartHost, "");
    EXPECT_THAT(Logged("Chyba: " + error), true);
}

TEST_F(ServiceSave, LineBreaksAndNulsInIniTextsAreRefusedBeforeAnyWrite) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string block = BlockFile();
    const std::string ini = testsupport::ReadFile(IniFile());
    struct Case {
        const char* what;
        void (*edit)(engine::TServiceSettings&);
    };
    // Each case puts CR, LF or NUL into one text field that goes to the INI file.
    for (const Case& c :
         {Case{"forward host",
               [](engine::TServiceSettings& s) {
                   s.ProxyEdited.ForwardHost = "a\r\n[main]\r\nremotecontrol=1";
               }},
          Case{
              "send dir",
              [](engine::TServiceSettings& s) { s.WWWEdited.Server.SendDir = std::string("C:\\www\0x", 9); }},
          Case{"cgi path", [](engine::TServiceSettings& s) { s.SSLWWWEdited.CgiPath = "/cgi\nbin"; }},
          Case{"cipher", [](engine::TServiceSettings& s) { s.SSLEdited.Cipher = "RC4-MD5\r"; }},
          Case{"FastCGI", [](engine::TServiceSettings& s) {
                   s.FastCGIEdited.push_back(
                       engine::MakeFastCGIApplication("x", "r\nInitVars=evil", "", "", 1, ""));
               }}}) {
        engine::TServiceSettings s = Loaded();
        // Proves the refusal stops a save that would otherwise be written: SmartHost stays "".
        s.SMTPEdited.SmartHost = "relay.example.cz";  // a change that alone would be saved
        c.edit(s);
        std::string error;
        EXPECT_FALSE(engine::SaveAllServiceSettings(s, true, &error)) << c.what;
        EXPECT_THAT(error, HasSubstr("konec řádku nebo znak NUL")) << c.what;
        EXPECT_EQ(BlockFile(), block) << c.what;
        EXPECT_EQ(testsupport::ReadFile(IniFile()), ini) << c.what;
        EXPECT_EQ(engine::Engine().Settings.SmartHost, "") << c.what;
    }
    // None of the five cases reaches the libraries.
    EXPECT_THAT(proxies_->calls, IsEmpty());
}

TEST_F(ServiceSave, WithoutApplyNothingHappens) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string block = BlockFile();
    engine::TServiceSettings s = Loaded();
    s.SMTPEdited.SmartHost = "relay.example.cz";
    engine::SetServiceState(s, "PROXY", false);
    fs::remove(officeDir_ / "mxhub.cfg");
    // With apply off, the save reports success but writes and applies nothing: the block file
    // stays deleted and SOCKS keeps running although the proxy was switched off.
    EXPECT_TRUE(engine::SaveAllServiceSettings(s, false));
    EXPECT_FALSE(fs::exists(officeDir_ / "mxhub.cfg"));
    EXPECT_THAT(proxies_->calls, IsEmpty());
    EXPECT_TRUE(circuitgw::control::Running());
}

TEST_F(ServiceSave, LdapRestartsOnItsPortButNotForItsPassword) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    // A changed password goes into the engine's settings, but LDAP is not reconfigured and no ldap
    // key is written.
    s.LDAPEdited.LDAPAdminPassword = "tajne";
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    EXPECT_THAT(Named(proxies_->calls, "SetLDAP"), IsEmpty());
    EXPECT_EQ(engine::Engine().Settings.LDAPAdminPassword, "tajne");
    EXPECT_EQ(Ini("ldap", "port"), "<none>");

    engine::TServiceSettings t = Loaded();
    t.LDAPEdited.LDAPPort = 1389;  // the service is removed from the list: the plain key stays 0
    t.LDAPEdited.LDAPIP = engine::MakeIP(10, 0, 0, 5);
    ASSERT_TRUE(engine::SaveAllServiceSettings(t, true));
    EXPECT_EQ(Ini("ldap", "port"), "0");
    EXPECT_EQ(Ini("ldap", "portx"), "1389");
    EXPECT_EQ(Ini("ldap", "ip"), "10.0.0.5");
    // The credentials reach SetLDAP with their NUL separators shown as "|".
    EXPECT_THAT(Named(proxies_->calls, "SetLDAP"), ElementsAre("SetLDAP(cn=admin, c=cz|tajne||)"));
    EXPECT_EQ(Loaded().LDAPOriginal.LDAPPort, 1389);
}

TEST_F(ServiceSave, DhcpAndGeneralSettings) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    engine::SetServiceState(s, "DHCP", true);
    s.DHCPEdited.DHCPServerIP = engine::MakeIP(192, 168, 1, 1);
    // EncodeDHCPConfig turns the lines into the Config bytes; StartDHCP below shows their NULs as
    // "|".
    s.DHCPEdited.Config = engine::EncodeDHCPConfig({{"192.168.1.10 192.168.1.99"}, {"router 192.168.1.1"}});
    s.DHCPEdited.LeaseMinutes = 60;
    s.GeneralEdited.RemoteControl = 0;
    s.GeneralEdited.AntivirusOptions = 5;
    s.GeneralEdited.AntivirusNotifyUser = "00000002";
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    EXPECT_THAT(
        Named(proxies_->calls, "StartDHCP"),
        ElementsAre(
            "StartDHCP(192.168.1.1 |router 192.168.1.1|||192.168.1.10 192.168.1.99||router 192.168.1.1||)"));
    // LeaseMinutes 60 is written in seconds: 60 × 60 = 3600.
    EXPECT_EQ(win::GetPrivateProfileString("dhcp", "defexpirationtime", "", IniFile().string()), "3600");
    EXPECT_EQ(webgate::control::DhcpState().address, "192.168.1.1 ");
    EXPECT_EQ(Ini("main", "remotecontrol"), "0");
    // The antivirus option and the user to notify reach the mail library as "5,00000002".
    EXPECT_THAT(Named(mailxfer::control::Calls(), "SetAVGValues"), ElementsAre("SetAVGValues(5,00000002)"));
    EXPECT_EQ(engine::Engine().Settings.DHCPServiceState, engine::kServiceOn);
    EXPECT_TRUE(engine::IsOn(engine::Engine().Settings.DHCPServerOn));
    engine::TServiceSettings again = Loaded();
    EXPECT_EQ(again.DHCPOriginal.Config, s.DHCPEdited.Config);
    EXPECT_EQ(again.DHCPOriginal.LeaseMinutes, 60);
    EXPECT_EQ(again.GeneralOriginal.AntivirusNotifyUser, "00000002");
}

TEST_F(ServiceSave, WebServersAndSslKeys) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    engine::SetServiceState(s, "WWW server", true);
    s.WWWEdited.Server.CgiPath = "/cgi bin";
    s.WWWEdited.Server.IP = engine::MakeIP(10, 0, 0, 1);
    s.WWWEdited.Server.SendDir = "C:\\Dokumenty\\Příliš";
    s.SSLWWWEdited.Port = 443;
    s.SSLEdited.Cipher = "RC4-MD5:DES-CBC-SHA";
    s.SSLEdited.Verify = 2;
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    // The plain server (section 0) gets www=1 and enabled=1. The SSL server (section 1) gets www=0
    // and no enabled key.
    EXPECT_EQ(Ini("wwwserver0", "www"), "1");
    EXPECT_EQ(Ini("wwwserver0", "enabled"), "1");
    EXPECT_EQ(Ini("wwwserver1", "www"), "0");
    EXPECT_EQ(Ini("wwwserver1", "enabled"), "<none>");
    // The space is stored as "%20", and Loaded returns "/cgi bin".
    EXPECT_EQ(Ini("wwwserver0", "CgiPath"), "/cgi%20bin");
    EXPECT_EQ(Ini("wwwserver0", "ip"), "10.0.0.1");
    EXPECT_EQ(Ini("wwwserver0", "Port"), "<none>") << "unchanged keys are not written";
    EXPECT_EQ(Ini("wwwserver1", "Port"), "443");
    EXPECT_EQ(Ini("ssleay", "cipher"), "RC4-MD5:DES-CBC-SHA");
    EXPECT_EQ(Ini("ssleay", "Verify"), "2");
    EXPECT_EQ(Ini("ssleay", "Cipher0"), "<none>") << "the cipher list is not written back";
    // The raw file holds code-page bytes rather than UTF-8, while Loaded gives back the UTF-8
    // text.
    EXPECT_NE(testsupport::ReadFile(IniFile()).find("Dokumenty\\P\xF8\xEDli\x9A"), std::string::npos)
        << "Windows-1250 in the file";
    EXPECT_EQ(engine::Engine().Settings.WWWServiceState, engine::kServiceOn);
    EXPECT_THAT(Named(proxies_->calls, "ConfigWebSoft"), Not(IsEmpty()));
    engine::TServiceSettings again = Loaded();
    EXPECT_EQ(again.WWWOriginal.Server.CgiPath, "/cgi bin");
    EXPECT_EQ(again.WWWOriginal.Server.SendDir, "C:\\Dokumenty\\Příliš");
    EXPECT_TRUE(again.WWWOriginal.Server.Enabled);
}

TEST_F(ServiceSave, DialUpOnInitialisesAndOffHangsUpTheEnginesConnection) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    mailxfer::control::SetDialUpSupported(true);
    mailxfer::control::SetPhoneBook({{"Firma", "Modem X"}});
    engine::RunState().DialUpSupported = true;
    engine::TServiceSettings s = Loaded();
    ASSERT_EQ(s.DialUpEntryCount, 1);
    engine::SetServiceState(s, "DIAL-UP", true);
    s.DialUpEdited.DialUpEntry = "Firma";
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    // Switching dial-up on takes the device name from the phone-book entry without connecting.
    EXPECT_EQ(engine::RunState().ModemDeviceName, "Modem X");
    EXPECT_FALSE(engine::RunState().Online) << "dial-up initialised, no connection yet";
    EXPECT_TRUE(engine::IsOn(engine::Engine().Settings.DialUpOn));

    engine::RunState().DialConnection = mailxfer::control::AddEstablishedConnection("Firma");
    // Marks the connection as made by the engine, the case in which switching off hangs it up.
    engine::RunState().ConnectedByEngine = true;
    logCount_ = LogTexts().size();
    engine::TServiceSettings t = Loaded();
    engine::SetServiceState(t, "DIAL-UP", false);
    ASSERT_TRUE(engine::SaveAllServiceSettings(t, true));
    EXPECT_THAT(NewLogLines(), Contains("DIAL: Dial-up připojení \"Firma\" ukončeno."));
    EXPECT_TRUE(engine::RunState().Online);
    // The hang-up is logged with the entry name, and the connection handle goes back to 0.
    EXPECT_EQ(engine::RunState().DialConnection, 0u);
    EXPECT_FALSE(engine::IsOn(engine::Engine().Settings.DialUpOn));
    EXPECT_EQ(engine::Engine().Settings.DialUpServiceState, engine::kServiceOff);
}

TEST_F(ServiceSave, SmtpOptionBitsAndSmartHost) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    engine::TServiceSettings s = Loaded();
    s.SMTPEdited.UseSmartHost = true;
    s.SMTPEdited.SmartHost = "relay.example.cz";
    s.SMTPEdited.RelayForOwnUsersOnly = false;
    s.SMTPEdited.SendingOn = false;
    s.SMTPEdited.UseRBL = true;
    s.SMTPEdited.RelayFaxes = false;
    s.SMTPEdited.AntispamList = engine::EncodeTextList({"rbl.example.cz"});
    s.SMTPEdited.MaxOutSMTPConnections = 9;
    ASSERT_TRUE(engine::SaveAllServiceSettings(s, true));
    const engine::TServerSettings& g = engine::Engine().Settings;
    // RelayForOwnUsersOnly false gives kSMTPRelayForAll, SendingOn false gives
    // kSMTPDoNotSendQueue, and UseRBL gives kSMTPCheckAntispamList.
    EXPECT_EQ(g.SMTPOptions,
              engine::kSMTPRelayForAll | engine::kSMTPDoNotSendQueue | engine::kSMTPCheckAntispamList);
    EXPECT_EQ(g.SendDirect, engine::kOff);
    EXPECT_EQ(g.SmartHost, "relay.example.cz");
    // MaxOutSMTPConnections 9 is the second argument.
    EXPECT_THAT(Named(mailxfer::control::Calls(), "SMTPSetParams"), ElementsAre("SMTPSetParams(0,9)"));
    EXPECT_THAT(Named(mailxfer::control::Calls(), "SMTPSetAntiSpamList"),
                ElementsAre("SMTPSetAntiSpamList(16)"));
    common::Bytes antispam;
    // The stored antispam list reads back exactly as encoded.
    ASSERT_TRUE(engine::ReadAntispamList(antispam));
    EXPECT_EQ(antispam, s.SMTPEdited.AntispamList);
    engine::TServiceSettings again = Loaded();
    EXPECT_FALSE(again.SMTPOriginal.SendingOn);
    EXPECT_FALSE(again.SMTPOriginal.RelayForOwnUsersOnly);
    EXPECT_TRUE(again.SMTPOriginal.UseSmartHost);
}

}  // namespace
}  // namespace enginetest
