/*
 * Tests the registry functions, which keep hives and keys under the temporary root so that
 * separate processes share them. A key is opened or created to get an HKEY handle, and values are
 * then set, queried, listed and deleted through that handle until RegCloseKey; TRegistry wraps the
 * same calls around one current key. Keys and values are looked up without regard to case, while
 * listed names keep the case they were created with.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/testsupport/temp_root.h"
#include "compat/win/registry.h"
#include "child.h"

using namespace win;
using testsupport::TempRoot;

namespace {
// A two-level path under a hive, shared by several tests.
constexpr std::string_view kServerKey = "Korvane\\MailVyx.MessagingServer";
}

TEST(Registry, ValuesRoundTripAndKeysAreCaseInsensitive) {
    TempRoot root;
    HKEY k = 0;
    // The key does not exist before the first create, and RegCreateKeyEx reports through created
    // that it made the key.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, kServerKey, &k), ERROR_FILE_NOT_FOUND);
    bool created = false;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, kServerKey, &k, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    // A tab inside a string value must survive storage unchanged.
    EXPECT_EQ(RegSetString(k, "LastDir", "C:\\Pošta\\Tab\there"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetString(k, "Path", "%SystemRoot%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
    // 0xFFFFFFF6 is -10 as a 32-bit value, and it must come back with no change of sign.
    EXPECT_EQ(RegSetDword(k, "Left", 0xFFFFFFF6), ERROR_SUCCESS);
    // The blob holds a zero byte and a newline, which a line-based store would have to encode.
    const std::vector<std::uint8_t> blob{0, 1, 0xFF, '\n'};
    EXPECT_EQ(RegSetBinary(k, "Blob", blob), ERROR_SUCCESS);
    // The empty name is the key's default value, which RegGetString reads when passed "".
    EXPECT_EQ(RegSetString(k, "", "výchozí"), ERROR_SUCCESS);
    RegCloseKey(k);

    // Every part of the path differs in case from how it was created.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "KORVANE\\mailvyx.messagingserver", &k), ERROR_SUCCESS);
    RegValue v;
    ASSERT_EQ(RegQueryValueEx(k, "lastdir", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    EXPECT_EQ(v.AsString(), "C:\\Pošta\\Tab\there");
    ASSERT_EQ(RegQueryValueEx(k, "PATH", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_EXPAND_SZ);
    ASSERT_EQ(RegQueryValueEx(k, "Left", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.AsDword(), 0xFFFFFFF6u);
    ASSERT_EQ(RegQueryValueEx(k, "blob", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_BINARY);
    EXPECT_EQ(v.data, blob);
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kServerKey, ""), "výchozí");
    EXPECT_EQ(RegQueryValueEx(k, "missing", &v), ERROR_FILE_NOT_FOUND);

    std::string name;
    DWORD type = 0;
    std::vector<std::string> names;
    for (DWORD i = 0; RegEnumValue(k, i, &name, &type) == ERROR_SUCCESS; ++i) names.push_back(name);
    // Values are listed in the order they were set, so the default value's empty name comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"LastDir", "Path", "Left", "Blob", ""}));
    EXPECT_EQ(RegDeleteValue(k, "LEFT"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k, "LEFT"), ERROR_FILE_NOT_FOUND);
    // subKeys starts at 9 to show that the call overwrites it with 0.
    DWORD subKeys = 9, values = 0;
    EXPECT_EQ(RegQueryInfoKey(k, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    // Five values were set and Left was deleted, leaving four.
    EXPECT_EQ(values, 4u);
    RegCloseKey(k);
    // Hives are separate.
    EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, kServerKey, "LastDir"));
}

TEST(Registry, EnumerateAndDeleteTrees) {
    TempRoot root;
    HKEY k = 0;
    // Soft\a\z reuses the key created as Soft\A, so Soft ends up with only three subkeys.
    for (auto p : {"Soft\\b", "Soft\\A\\x\\y", "Soft\\c", "Soft\\a\\z"}) {
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, p, &k), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "soft", &k), ERROR_SUCCESS);
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(k, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
    // Subkeys are listed sorted without regard to case, each in the case of its first creation.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(RegEnumKeyEx(k, 3, &name), ERROR_NO_MORE_ITEMS);
    HKEY sub = 0;
    // sub stays open on Soft\A\x while its parent is deleted below.
    ASSERT_EQ(RegOpenKeyEx(k, "a\\X", &sub), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(k, ""), ERROR_INVALID_PARAMETER);
    // Deleting A removes its whole subtree, x\y and z included.
    EXPECT_EQ(RegDeleteKey(k, "A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(k, "A"), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key refuses writes with ERROR_KEY_DELETED.
    EXPECT_EQ(RegSetDword(sub, "v", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Soft\\A\\x\\y", &sub), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Closing the same handle a second time is rejected.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

// A child process opens the key the parent created and writes a value back; then a forked process,
// a thread and the main thread each fill their own subkey at the same time.
TEST(Registry, SecondProcessSeesChangesAndConcurrentWritersLoseNothing) {
    TempRoot root;
    TRegistry reg(HKEY_CLASSES_ROOT);
    // A leading backslash opens from the hive root, and true creates the key if it is missing.
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + std::string(kServerKey), true));
    ASSERT_TRUE(reg.WriteString("Office", "C:\\MAILVYX"));
    EXPECT_EQ(wintest::RunInChild([] {
                  TRegistry r(HKEY_CLASSES_ROOT);
                  if (!r.OpenKey("korvane\\MAILVYX.MessagingServer", false)) return 1;
                  if (r.ReadString("office") != "C:\\MAILVYX") return 2;
                  return r.WriteInteger("FromChild", 7) ? 0 : 3;
              }),
              0);
    EXPECT_EQ(reg.ReadInteger("fromchild"), 7);

    constexpr int kValues = 30;
    auto writer = [](const std::string& prefix) {
        HKEY k = 0;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Race\\" + prefix, &k) != ERROR_SUCCESS) return 1;
        for (int i = 0; i < kValues; ++i)
            if (RegSetDword(k, prefix + std::to_string(i), static_cast<DWORD>(i)) != ERROR_SUCCESS) return 2;
        RegCloseKey(k);
        return 0;
    };
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(writer("child"));
    std::thread t([&] { writer("thread"); });
    EXPECT_EQ(writer("parent"), 0);
    t.join();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (auto who : {"child", "thread", "parent"}) {
        HKEY k = 0;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::string("Race\\") + who, &k), ERROR_SUCCESS);
        DWORD values = 0;
        RegQueryInfoKey(k, nullptr, &values);
        // Each subkey must hold all 30 values, so no writer's update was lost.
        EXPECT_EQ(values, static_cast<DWORD>(kValues)) << who;
        RegCloseKey(k);
    }
}

TEST(Registry, TRegistryLikeVcl) {
    TempRoot root;
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Without the create flag, a missing key is not opened.
    EXPECT_FALSE(reg.OpenKey("SYSTEM\\CurrentControlSet", false));
    ASSERT_TRUE(reg.OpenKey("SYSTEM\\CurrentControlSet", true));
    ASSERT_TRUE(reg.OpenKey("Services\\MxHub\\Parameters", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "SYSTEM\\CurrentControlSet\\Services\\MxHub\\Parameters");
    EXPECT_TRUE(reg.WriteString("CommandLine", "/EMI:C:\\MAILVYX"));
    EXPECT_TRUE(reg.WriteBool("Debug", true));
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(reg.WriteBinaryData("Pos", bytes));
    EXPECT_TRUE(reg.WriteExpandString("Dir", "%TEMP%"));
    // The 15 characters plus the terminating NUL give 16.
    EXPECT_EQ(reg.GetDataSize("CommandLine"), 16);  // with the NUL
    EXPECT_EQ(reg.GetDataType("Pos"), REG_BINARY);
    // A missing value reports a size of -1.
    EXPECT_EQ(reg.GetDataSize("none"), -1);
    EXPECT_EQ(reg.ReadBool("debug"), true);
    EXPECT_EQ(reg.ReadString("Dir"), "%TEMP%");
    // Reading a value as the wrong type gives nothing instead of converting it.
    EXPECT_FALSE(reg.ReadInteger("CommandLine"));  // wrong type
    EXPECT_FALSE(reg.ReadString("Debug"));
    EXPECT_EQ(reg.ReadBinaryData("pos"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"CommandLine", "Debug", "Pos", "Dir"}));
    EXPECT_TRUE(reg.DeleteValue("Dir"));
    EXPECT_FALSE(reg.ValueExists("Dir"));
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\mxhub\\parameters",
                           "commandline"),
              "/EMI:C:\\MAILVYX");

    // The leading backslash makes the path absolute again, which leaves the deep key.
    ASSERT_TRUE(reg.OpenKey("\\SYSTEM", false));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"CurrentControlSet"});
    EXPECT_TRUE(reg.KeyExists("CurrentControlSet\\Services\\MXHUB"));
    // DeleteKey removes Services together with MxHub and Parameters below it.
    EXPECT_TRUE(reg.DeleteKey("CurrentControlSet\\Services"));
    EXPECT_FALSE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services"));
    EXPECT_TRUE(reg.KeyExists("\\SYSTEM\\CurrentControlSet"));
}
