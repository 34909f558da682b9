/*
 * Tests values kept in the emulated registry and in files. These are the three most recent office
 * directories, window placement, contact values, the admin console and old server commands, the
 * install language, and the names and facts of the proxy ini file. A message pump that dispatches
 * while the clock advances is tested too. Each registry test opens a TempRoot first, and the first
 * reads show that nothing is stored yet.
 */
#include "engine/registry_values.h"

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/ini.h"
#include "compat/win/registry.h"
#include "compat/win/window.h"
#include "engine/message_pump.h"
#include "engine/proxy_ini.h"

namespace engine {
namespace {

using win::HKEY_CLASSES_ROOT;

// Creates the key under HKEY_CLASSES_ROOT if needed and sets one string value, where an empty name
// sets the key's default value. A failed ASSERT here ends only this helper, not the calling test.
void SetString(const char* key, const char* name, const std::string& value) {
    win::HKEY k = 0;
    ASSERT_EQ(win::RegCreateKeyEx(HKEY_CLASSES_ROOT, key, &k), win::ERROR_SUCCESS);
    win::RegSetString(k, name, value);
    win::RegCloseKey(k);
}

std::vector<std::string> Recent() { return {ReadLastOfficeDir(0), ReadLastOfficeDir(1), ReadLastOfficeDir(2)}; }

TEST(RegistryValues, RememberOfficeDirKeepsThreeMostRecent) {
    testsupport::TempRoot root;
    EXPECT_EQ(ReadLastOfficeDir(0), "");
    struct Case {
        const char* remember;
        std::vector<std::string> after;
    } cases[] = {
        {"D:\\Mail\\", {"D:\\Mail", "E:\\Post", "F:\\Old"}},   // same as the first: only the spelling changes
        {"E:\\Post", {"E:\\Post", "D:\\MAIL", "F:\\Old"}},     // the second moves to the head
        {"G:\\New", {"G:\\New", "D:\\MAIL", "E:\\Post"}},      // a new one pushes the last out
        {"C:\\", {"C:\\", "D:\\MAIL", "E:\\Post"}},            // a drive root keeps its backslash
    };
    // Each case seeds the same three slots first, because RememberOfficeDir rewrites them. A
    // trailing backslash is dropped except on a drive root. A directory already listed, matched
    // without regard to case, moves to the head instead of taking a second slot.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remember);
        WriteLastOfficeDir(0, "D:\\MAIL");
        WriteLastOfficeDir(1, "E:\\Post");
        WriteLastOfficeDir(2, "F:\\Old");
        RememberOfficeDir(c.remember);
        EXPECT_EQ(Recent(), c.after);
    }
}

// With nothing stored, only slot 0 is written and the other slots stay empty. The next directory
// then pushes it to slot 1.
TEST(RegistryValues, FirstRememberedDirectoryWritesOnlyItself) {
    testsupport::TempRoot root;
    RememberOfficeDir("C:\\Pošta\\");
    EXPECT_EQ(Recent(), (std::vector<std::string>{"C:\\Pošta", "", ""}));
    RememberOfficeDir("D:\\Druhá");
    EXPECT_EQ(Recent(), (std::vector<std::string>{"D:\\Druhá", "C:\\Pošta", ""}));
}

TEST(RegistryValues, WindowPlacementContactAndCommands) {
    testsupport::TempRoot root;
    int t = 0, l = 0, h = 0, w = 0;
    // Loading reports false until a placement is saved. The height is then stored as a DWORD named
    // Height under kSettingsKey.
    EXPECT_FALSE(LoadWindowPlacement(t, l, h, w));
    SaveWindowPlacement(10, 20, 300, 400);
    ASSERT_TRUE(LoadWindowPlacement(t, l, h, w));
    EXPECT_EQ(std::vector({t, l, h, w}), std::vector({10, 20, 300, 400}));
    EXPECT_EQ(win::RegGetDword(HKEY_CLASSES_ROOT, kSettingsKey, "Height"), 300u);

    // Writing a contact value needs the contact key to exist already, and creating it with another
    // value lets the write succeed.
    EXPECT_FALSE(WriteContactValue("urlinfo", "http://x"));  // the key is not created
    EXPECT_EQ(ReadContactValue("urlinfo"), "");
    SetString(kContactKey, "other", "");
    EXPECT_TRUE(WriteContactValue("urlinfo", "http://info.example"));
    EXPECT_EQ(ReadContactValue("urlinfo"), "http://info.example");

    EXPECT_EQ(GetAdminConsoleCommand(), "");
    SetString(kAdminConsoleKey, "", "C:\\Program\\admconsole.exe /O");
    EXPECT_EQ(GetAdminConsoleCommand(), "C:\\Program\\admconsole.exe /O");

    // The old server counts as installed once its command key has a default value. Its directory
    // is that command up to and including the last backslash, and a bare file name gives an empty
    // directory.
    EXPECT_FALSE(IsLegacyServerInstalled());
    EXPECT_EQ(GetLegacyServerDir(), "");
    SetString(kLegacyCommandKey, "", "C:\\Old\\Hub\\legacyhub.exe");
    EXPECT_TRUE(IsLegacyServerInstalled());
    EXPECT_EQ(GetLegacyServerDir(), "C:\\Old\\Hub\\");
    SetString(kLegacyCommandKey, "", "legacyhub.exe");
    EXPECT_EQ(GetLegacyServerDir(), "");

    // ReadInstallInfo succeeds without a language value, leaving the language at 0. It picks up
    // the number once it is stored as text in the language key.
    EXPECT_TRUE(ReadInstallInfo());
    EXPECT_EQ(InstallLanguage(), 0);
    SetString(kLanguageKey, "", "1029");
    EXPECT_TRUE(ReadInstallInfo());
    EXPECT_EQ(InstallLanguage(), 1029);
}

// Group 1 uses the .ini name and other groups use .iNN with two digits, and an empty directory
// falls back to the program directory. A missing file gives false facts. FTPPortx is not taken for
// FTPPort, and a value of 0 counts as off.
TEST(ProxyIni, FileNamesAndFacts) {
    testsupport::TempDir dir;
    EXPECT_EQ(ProxyIniFileName(dir.path(), "/prog", 1), dir / "circuitgw.ini");
    EXPECT_EQ(ProxyIniFileName(dir.path(), "/prog", 7), dir / "circuitgw.i07");
    EXPECT_EQ(ProxyIniFileName("", "/prog", 12), std::filesystem::path("/prog/circuitgw.i12"));
    const auto file = dir / "circuitgw.ini";
    EXPECT_FALSE(ReadProxyIniFactsFrom(file).FTPPort);
    testsupport::WriteFile(file, "[Proxy]\r\nFTPPort=0\r\nFTPPortx=21\r\nTelnetPort=23\r\n[ldap]\r\nport=389\r\n"
                                 "[wwwserver1]\r\nwww=1\r\n");
    const ProxyIniFacts facts = ReadProxyIniFactsFrom(file);
    EXPECT_FALSE(facts.FTPPort);  // the plain key holds 0 while the service is off
    EXPECT_TRUE(facts.TelnetPort);
    EXPECT_TRUE(facts.LDAPPort);
    EXPECT_TRUE(facts.WWWServer1);
    EXPECT_FALSE(facts.WWWServer0);
    EXPECT_FALSE(facts.Net2PhonePort);
}

// The fake clock starts at tick 1000. Waiting 30 ms dispatches both posted messages in posting
// order and moves the clock to 1030. The window procedure records only WM_USER and above, and the
// global clock is reset at the end.
TEST(MessagePump, DispatchesWaitingMessagesWhileWaitingOnTheClock) {
    auto clock = std::make_shared<common::FakeClock>(0.0, 1000);
    common::SetClock(clock);
    std::vector<win::UINT> seen;
    const win::HWND hwnd = win::CreateWindow("T", "t", [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
        if (msg >= win::WM_USER) seen.push_back(msg);
        return 0;
    });
    ASSERT_NE(hwnd, 0u);
    win::PostMessage(hwnd, win::WM_USER + 1, 0, 0);
    win::PostMessage(hwnd, win::WM_USER + 2, 0, 0);
    DispatchPendingMessages(30);
    EXPECT_EQ(seen, (std::vector<win::UINT>{win::WM_USER + 1, win::WM_USER + 2}));
    EXPECT_EQ(clock->TickMs(), 1030u);
    win::DestroyWindow(hwnd);
    common::SetClock(nullptr);
}

}  // namespace
}  // namespace engine
