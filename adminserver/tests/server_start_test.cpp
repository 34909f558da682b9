// Start decision, registration, service installation and the termination check, in process.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "adminserver/memory_classes_root.h"
#include "adminserver/registration.h"
#include "adminserver/server_main.h"
#include "adminserver/start_mode.h"
#include "adminserver/typelib/admserver_types.h"
#include "common/testsupport/temp_root.h"

using namespace admserver;

// The mixed cases show the precedence: /UNINSTALL with /REGSERVER registers, because REGSERVER is
// tested before UNINSTALL, and /REGSERVER with /AUTOMATION is automation; a name without "-" or
// "/", or with extra letters, is no switch.
TEST(StartMode, SwitchesAndTheirOrder) {
    struct Case {
        std::vector<std::string> args;
        StartMode mode;
    } cases[] = {
        {{}, StartMode::kStandalone},
        {{"-Automation"}, StartMode::kAutomation},
        {{"/embedding"}, StartMode::kAutomation},
        {{"/REGSERVER"}, StartMode::kRegister},
        {{"/unregserver"}, StartMode::kUnregister},
        {{"/INSTALL"}, StartMode::kRegister},
        {{"-uninstall"}, StartMode::kUnregister},
        {{"/UNINSTALL", "/REGSERVER"}, StartMode::kRegister},
        {{"/REGSERVER", "/AUTOMATION"}, StartMode::kAutomation},
        {{"REGSERVER"}, StartMode::kStandalone},
        {{"/REGSERVERX"}, StartMode::kStandalone},
    };
    // PrintToString puts the failing argument list into the message.
    for (const Case& c : cases) EXPECT_EQ(CommandLine(c.args).Mode(), c.mode) << ::testing::PrintToString(c.args);
}

TEST(StartMode, AccountAndPasswordValues) {
    // The separator after the name can be any single character, so ":" and "=" both work, and the
    // value keeps its inner space.
    CommandLine cmd({"/INSTALL", "/account:admin", "-PASSWORD=Tajne heslo"});
    EXPECT_EQ(cmd.Value("ACCOUNT"), "admin");
    EXPECT_EQ(cmd.ServiceAccount(), ".\\admin");
    EXPECT_EQ(cmd.Value("PASSWORD"), "Tajne heslo");
    EXPECT_EQ(CommandLine({"/ACCOUNT:FIRMA\\spravce"}).ServiceAccount(), "FIRMA\\spravce");
    // Without an ACCOUNT switch the value is empty, and it still gets the local prefix.
    EXPECT_EQ(CommandLine({"/INSTALL"}).ServiceAccount(), ".\\");
    // The length check decides here: "xACCOUNT" has 8 characters, not more than 7 + 2, so the
    // value is empty even though characters 1 to 7 match.
    EXPECT_EQ(CommandLine({"xACCOUNT"}).Value("ACCOUNT"), "");
}

namespace {

class ServerStart : public ::testing::Test {
protected:
    // Connects RunServer to the in-memory registry, the fixture's service table and a fixed
    // program path; each message is recorded as "E " or "I ", then caption, ": " and text, so
    // tests compare whole strings.
    ServerStart() {
        env_.registry = &reg_;
        env_.services = &services_;
        env_.program = "/opt/mailvyx/admserver";
        env_.message = [this](MessageKind kind, const std::string& caption, const std::string& text) {
            messages_.push_back((kind == MessageKind::kError ? "E " : "I ") + caption + ": " + text);
        };
    }
    int Run(std::vector<std::string> args) { return RunServer(args, env_); }

    testsupport::TempRoot root_;
    MemoryClassesRoot reg_;
    ServiceTable services_;
    ServerEnvironment env_;
    std::vector<std::string> messages_;
};

// Every key and value that registration may write, built from the documented tables.
std::set<std::string> ExpectedRegistration(const std::string& program) {
    // Entries use the format of Dump: a key, or "key name=value" with "@" for the unnamed default
    // value; the four top-level keys are expected too.
    std::set<std::string> keys = {"AppID", "CLSID", "Interface", "TypeLib"};
    const std::string appId = "{01234D42-7BEE-11D3-9B07-00A024385030}";
    keys.insert("AppID\\" + appId);
    keys.insert("AppID\\" + appId + " @=MailVyx Administrator DCOM server");
    // Each data line gives a class name, a CLSID, an interface name and an IID; blank lines and
    // "#" lines are skipped.
    std::ifstream in(std::string(MAILVYX_TEST_DATA) + "/classes.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        std::string name, clsid, iface, iid;
        w >> name >> clsid >> iface >> iid;
        // Only two class names get a description, and every other class expects an empty default
        // value.
        std::string desc = name == "MailVyx" ? "MailVyx Object" : name == "MailVyxAdmin" ? "MailVyxAdmin Object" : "";
        std::string k = "CLSID\\" + clsid, progId = "admserver." + name;
        for (std::string s : {k, k + " @=" + desc, k + " AppID=" + appId, k + "\\LocalServer32",
                              k + "\\LocalServer32 @=" + program, k + "\\ProgID", k + "\\ProgID @=" + progId,
                              k + "\\Version", k + "\\Version @=4.0", k + "\\TypeLib",
                              k + "\\TypeLib @={BDE2FBE0-1994-11D3-9B04-00A024385030}", progId, progId + " @=" + desc,
                              progId + "\\Clsid", progId + "\\Clsid @=" + clsid})
            keys.insert(s);
        std::string i = "Interface\\" + iid;
        for (std::string s : {i, i + " @=" + iface, i + "\\ProxyStubClsid", i + "\\ProxyStubClsid32",
                              i + "\\ProxyStubClsid @={00020424-0000-0000-C000-000000000046}",
                              i + "\\ProxyStubClsid32 @={00020424-0000-0000-C000-000000000046}", i + "\\TypeLib",
                              i + "\\TypeLib @={BDE2FBE0-1994-11D3-9B04-00A024385030}", i + "\\TypeLib Version=4.0"})
            keys.insert(s);
    }
    // The two event interfaces are not in the data file, and they expect a different
    // ProxyStubClsid from the interfaces read above.
    for (auto [iid, name] : {std::pair{"{BDE2FBE3-1994-11D3-9B04-00A024385030}", "IMailVyxAdminEvents"},
                             std::pair{"{C2B4BCE2-3EAF-11D3-9B04-00A024385030}", "IMailVyxEvents"}}) {
        std::string i = std::string("Interface\\") + iid;
        for (std::string s : {i, i + " @=" + name, i + "\\ProxyStubClsid", i + "\\ProxyStubClsid32",
                              i + "\\ProxyStubClsid @={00020420-0000-0000-C000-000000000046}",
                              i + "\\ProxyStubClsid32 @={00020420-0000-0000-C000-000000000046}", i + "\\TypeLib",
                              i + "\\TypeLib @={BDE2FBE0-1994-11D3-9B04-00A024385030}", i + "\\TypeLib Version=4.0"})
            keys.insert(s);
    }
    // The type library entry for version 4.0, with its 405\win32 path set to the program and
    // HELPDIR set to the program's directory.
    std::string t = "TypeLib\\{BDE2FBE0-1994-11D3-9B04-00A024385030}";
    for (std::string s : {t, t + "\\4.0", t + "\\4.0 @=admserver Library", t + "\\4.0\\405", t + "\\4.0\\405\\win32",
                          t + "\\4.0\\405\\win32 @=" + program, t + "\\4.0\\FLAGS", t + "\\4.0\\FLAGS @=0",
                          t + "\\4.0\\HELPDIR", t + "\\4.0\\HELPDIR @=/opt/mailvyx"})
        keys.insert(s);
    return keys;
}

}  // namespace

// A foreign CLSID key is set first, to check that registration only adds and unregistration only
// removes the server's own entries.
TEST_F(ServerStart, RegserverWritesAndUnregserverRemovesExactlyTheServersKeys) {
    reg_.SetString("CLSID\\{00000000-1111-2222-3333-444444444444}", "", "another program");
    EXPECT_EQ(Run({"/REGSERVER"}), 0);
    auto dump = reg_.Dump();
    std::set<std::string> written(dump.begin(), dump.end());
    written.erase("CLSID\\{00000000-1111-2222-3333-444444444444}");
    written.erase("CLSID\\{00000000-1111-2222-3333-444444444444} @=another program");
    // With the foreign entries removed, what is left must equal the expected set exactly, with
    // nothing missing and nothing extra.
    EXPECT_EQ(written, ExpectedRegistration("/opt/mailvyx/admserver"));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(*RegisteredServerProgram(reg_, "{C2B4BCE4-3EAF-11D3-9B04-00A024385030}"), "/opt/mailvyx/admserver");

    EXPECT_EQ(Run({"/UNREGSERVER"}), 0);
    // After unregistration only the four top-level keys and the foreign class remain.
    EXPECT_EQ(reg_.Dump(), (std::vector<std::string>{"AppID", "CLSID", "CLSID\\{00000000-1111-2222-3333-444444444444}",
                                                     "CLSID\\{00000000-1111-2222-3333-444444444444} @=another program",
                                                     "Interface", "TypeLib"}));
}

TEST_F(ServerStart, AStartRemovesTheAppIdKeysAndARegistrationKeepsTheDescriptionOnly) {
    // An existing AppID key named after the executable must be removed by registration.
    reg_.SetString("AppID\\admserver.EXE", "AppID", "{01234D42-7BEE-11D3-9B07-00A024385030}");
    EXPECT_EQ(Run({"/REGSERVER"}), 0);
    EXPECT_FALSE(reg_.KeyExists("AppID\\admserver.EXE"));
    EXPECT_EQ(*reg_.GetString("AppID\\{01234D42-7BEE-11D3-9B07-00A024385030}", ""), "MailVyx Administrator DCOM server");
    // A plain registration does not count as a service registration.
    EXPECT_FALSE(IsRegisteredAsService(reg_));
}

TEST_F(ServerStart, InstallAndUninstallTheService) {
    // Installing records the service with the account behind the local ".\" prefix, demand start
    // and own-process type, and writes LocalService under the AppID.
    EXPECT_EQ(Run({"/INSTALL", "/ACCOUNT:spravce", "/PASSWORD:heslo"}), 0);
    auto svc = services_.Query(kServiceName);
    ASSERT_TRUE(svc);
    EXPECT_EQ(svc->displayName, "MailVyx Administrator DCOM server");
    EXPECT_EQ(svc->binaryPath, "/opt/mailvyx/admserver");
    EXPECT_EQ(svc->account, ".\\spravce");
    EXPECT_EQ(svc->password, "heslo");
    EXPECT_EQ(svc->startType, 3);
    EXPECT_EQ(svc->serviceType, 0x10);
    EXPECT_TRUE(IsRegisteredAsService(reg_));
    EXPECT_EQ(*reg_.GetString("AppID\\{01234D42-7BEE-11D3-9B07-00A024385030}", "LocalService"), "admserverS");
    EXPECT_EQ(*reg_.GetString("CLSID\\{01234D42-7BEE-11D3-9B07-00A024385030}", "AppID"),
              "{01234D42-7BEE-11D3-9B07-00A024385030}");
    EXPECT_TRUE(reg_.KeyExists("CLSID\\{C2B4BCE4-3EAF-11D3-9B04-00A024385030}\\LocalServer32"));
    EXPECT_EQ(messages_, (std::vector<std::string>{"I admserver: Služba byla korektně nainstalována."}));

    // A second installation fails with the system's text.
    messages_.clear();
    // /SILENT hides only success messages: the failed second install still reports its error.
    EXPECT_NE(Run({"/INSTALL", "/SILENT"}), 0);
    ASSERT_EQ(messages_.size(), 1u);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix, because the system's
    // error text that follows it is not fixed.
    EXPECT_EQ(messages_[0].rfind("E admserver: Zhavarovala instalace služby \"MailVyx Administrator DCOM server\" s chybou: \"", 0), 0u);

    messages_.clear();
    // A silent uninstall removes the service, both AppID keys and the class registration, and
    // reports nothing.
    EXPECT_EQ(Run({"/UNINSTALL", "/SILENT"}), 0);
    EXPECT_FALSE(services_.Query(kServiceName));
    EXPECT_FALSE(reg_.KeyExists("AppID\\{01234D42-7BEE-11D3-9B07-00A024385030}"));
    EXPECT_FALSE(reg_.KeyExists("AppID\\admserver.EXE"));
    EXPECT_FALSE(reg_.KeyExists("CLSID\\{C2B4BCE4-3EAF-11D3-9B04-00A024385030}"));
    EXPECT_TRUE(messages_.empty());

    // With no service left, uninstalling fails and reports its error.
    EXPECT_NE(Run({"/UNINSTALL"}), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("E admserver: Zhavarovalo odinstalování služby", 0), 0u);
}

// Each case sets the object count, whether the console window exists and closes, and the user's
// answer, then checks the result, the question asked and which window was closed.
TEST(Termination, AsksTheConsoleThenTheUser) {
    struct Case {
        long objects;
        bool window, closes, answer;
        bool allowed;
        std::string question;
    } cases[] = {
        {0, true, false, false, true, ""},
        {2, true, true, false, true, ""},
        {2, true, false, true, true, "Program MailVyx Administrátor nemůže být korektně ukončen.  Má se přesto DCOM server admserver.EXE ukončit ?"},
        {2, true, false, false, false, "Program MailVyx Administrátor nemůže být korektně ukončen.  Má se přesto DCOM server admserver.EXE ukončit ?"},
        {1, false, false, false, false, "Pomocí tohoto počítače někdo provádí vzdálenou administraci MailVyx poštovního úřadu. Má se přesto DCOM server admserver.EXE ukončit ?"},
    };
    // The window hook answers only for the console caption, so a wrong caption would count as no
    // window.
    for (const Case& c : cases) {
        std::string asked, closedCaption;
        TerminationHooks hooks;
        hooks.windowExists = [&](const std::string& caption) { return c.window && caption == "MailVyx Administrátor"; };
        hooks.closeWindow = [&](const std::string& caption) {
            closedCaption = caption;
            return c.closes;
        };
        hooks.askYesNo = [&](const std::string& caption, const std::string& text) {
            EXPECT_EQ(caption, "Varování");
            asked = text;
            return c.answer;
        };
        // haveServer and interactive are true throughout, so only the object count and the hooks
        // decide.
        EXPECT_EQ(AutomationTerminateProc(true, c.objects, true, hooks), c.allowed);
        EXPECT_EQ(asked, c.question);
        // closeWindow is reached only when objects are live and the window exists; otherwise
        // closedCaption stays empty.
        EXPECT_EQ(closedCaption, c.objects > 0 && c.window ? "MailVyx Administrátor" : "");
    }
    // Empty hooks are never called on these paths, because a missing server or a non-interactive
    // one ends at once.
    EXPECT_TRUE(AutomationTerminateProc(false, 3, true, {}));
    EXPECT_TRUE(AutomationTerminateProc(true, 3, false, {}));
}
