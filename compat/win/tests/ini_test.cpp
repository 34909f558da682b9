/*
 * Tests the INI file functions against a temporary root where drive C maps to the folder drives/c,
 * checking how values are read, parsed as numbers, written back and listed. Reads and writes go
 * through the free GetPrivateProfile and WritePrivateProfile functions and through the TIniFile
 * class, so these tests show how both treat the same file. Other cases cover first-time file
 * creation, a second process, concurrent writers, and a write that fails partway.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/testsupport/temp_root.h"
#include "compat/win/ini.h"
#include "compat/win/paths.h"
#include "compat/win/system.h"
#include "child.h"

using namespace win;
using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;

// One file checks several rules together: case-insensitive section and key lookup, trimming of
// values, removal of one pair of surrounding quotes, the first match winning for a repeated key
// and for a repeated section, and lines ending in LF only.
TEST(Ini, ReadsWithWindowsSemantics) {
    TempRoot root;
    WriteFile(root / "drives/c/MAILVYX/MSVYX.INI",
              "; comment\r\n"
              "[WinPaths]\r\n"
              "  Archive = C:\\ARCHIV  \r\n"
              "Quoted=\" spaced \"\r\n"
              "Single='x'\r\n"
              "Empty=\r\n"
              "Number= 42abc\r\n"
              "Hex=0x1F\r\n"
              "Neg=-7\r\n"
              "Text=abc\r\n"
              "Archive=second is ignored\r\n"
              "\r\n"
              "[ gvyxpc1 ]\n"
              "Name=Br\xE1na\n"
              "[WINPATHS]\r\n"
              "Late=not seen\r\n");
    // The path differs in case from the file written above, yet it still resolves to
    // drives/c/MAILVYX/MSVYX.INI under the root.
    const std::string f = "c:\\mailvyx\\msvyx.ini";
    EXPECT_EQ(GetPrivateProfileString("winpaths", "ARCHIVE", "", f), "C:\\ARCHIV");
    EXPECT_EQ(GetPrivateProfileString("WinPaths", "Quoted", "", f), " spaced ");
    EXPECT_EQ(GetPrivateProfileString("WinPaths", "Single", "", f), "x");
    // An empty value still counts as found, so the default is not used.
    EXPECT_EQ(GetPrivateProfileString("WinPaths", "Empty", "def", f), "");
    // The default itself loses its trailing blanks when it is returned.
    EXPECT_EQ(GetPrivateProfileString("WinPaths", "Missing", "def  ", f), "def");
    // Late lives in the second [WINPATHS] section, which lookups never reach because the first
    // matching section wins.
    EXPECT_EQ(GetPrivateProfileString("WinPaths", "Late", "no", f), "no");
    // The raw byte stored in the file comes back converted to the UTF-8 string shown.
    EXPECT_EQ(GetPrivateProfileString("GVYXPC1", "name", "", f), "Brána");
    EXPECT_EQ(GetPrivateProfileString("x", "y", "file missing", "C:\\none.ini"), "file missing");
    // Only the leading digits count, so " 42abc" gives 42, and 0x1F is read as hexadecimal 31.
    EXPECT_EQ(GetPrivateProfileInt("WinPaths", "Number", 5, f), 42);
    EXPECT_EQ(GetPrivateProfileInt("WinPaths", "Hex", 5, f), 31);
    EXPECT_EQ(GetPrivateProfileInt("WinPaths", "Neg", 5, f), -7);
    // A value with no digits gives 0 rather than the default; only an empty or missing value gives
    // the default.
    EXPECT_EQ(GetPrivateProfileInt("WinPaths", "Text", 5, f), 0);
    EXPECT_EQ(GetPrivateProfileInt("WinPaths", "Empty", 5, f), 5);
    EXPECT_EQ(GetPrivateProfileInt("WinPaths", "Missing", 5, f), 5);
    // Section names are listed in file order with their original case, duplicates included.
    EXPECT_EQ(GetPrivateProfileSectionNames(f), (std::vector<std::string>{"WinPaths", "gvyxpc1", "WINPATHS"}));
    // The key list keeps the duplicate Archive that lookups ignore.
    EXPECT_EQ(GetPrivateProfileKeys("winpaths", f),
              (std::vector<std::string>{"Archive", "Quoted", "Single", "Empty", "Number", "Hex", "Neg", "Text",
                                        "Archive"}));
    EXPECT_EQ(GetPrivateProfileSection("gvyxpc1", f), std::vector<std::string>{"Name=Brána"});
}

// Edits keep comments, blank lines and the spelling of existing keys, and new text is written with
// CRLF endings in a single-byte code page rather than UTF-8.
TEST(Ini, WritesKeepLayoutUseCp1250AndCrLf) {
    TempRoot root;
    const std::string f = "C:\\Conf\\Test.ini";
    WriteFile(root / "drives/c/Conf/Test.ini", "; top\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
    // Section "a" and key "X" match [A] and x; the line keeps the spelling x and only its value
    // changes.
    EXPECT_TRUE(WritePrivateProfileString("a", "X", "10", f));
    EXPECT_TRUE(WritePrivateProfileString("A", "z", "Žluťoučký kůň", f));
    EXPECT_TRUE(WritePrivateProfileString("Nová", "k", "v", f));
    // The new key z goes after the section's last non-blank line and before the blank separator,
    // and the new section is appended after an added blank line.
    EXPECT_EQ(ReadFile(root / "drives/c/Conf/Test.ini"),
              "; top\r\n[A]\r\nx=10\r\n; note\r\nz=\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\n\r\n[B]\r\ny=2\r\n\r\n"
              "[Nov\xE1]\r\nk=v\r\n");
    EXPECT_EQ(GetPrivateProfileString("a", "Z", "", f), "Žluťoučký kůň");
    // Passing no value deletes the key.
    EXPECT_TRUE(WritePrivateProfileString("A", "x", std::nullopt, f));
    // Passing no key deletes the whole section, its y line included.
    EXPECT_TRUE(WritePrivateProfileString("b", std::nullopt, std::nullopt, f));
    EXPECT_EQ(GetPrivateProfileSectionNames(f), (std::vector<std::string>{"A", "Nová"}));
    EXPECT_EQ(GetPrivateProfileString("A", "x", "gone", f), "gone");
    // Writing a whole section replaces its lines; a line that looks like a section header is
    // dropped, while "q = 2" is stored exactly as given.
    EXPECT_TRUE(WritePrivateProfileSection("A", {"p=1", "q = 2", "[bad]"}, f));
    EXPECT_EQ(GetPrivateProfileSection("A", f), (std::vector<std::string>{"p=1", "q = 2"}));
}

// A bare file name resolves into C:\WINDOWS, and the first write creates the file holding only the
// new section.
TEST(Ini, FirstWriteCreatesFileAndBareNamesLiveInWindowsFolder) {
    TempRoot root;
    EXPECT_TRUE(WritePrivateProfileString("ROCK2VC6", "ConvertROCK2VC6", "-1", "MAILVYX.INI"));
    EXPECT_EQ(ReadFile(root / "drives/c/WINDOWS/MAILVYX.INI"), "[ROCK2VC6]\r\nConvertROCK2VC6=-1\r\n");
    EXPECT_EQ(GetPrivateProfileInt("rock2vc6", "convertrock2vc6", 0, "mailvyx.ini"), -1);
    // Deleting from a file that does not exist creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("s", "k", std::nullopt, "C:\\New\\none.ini"));
    EXPECT_FALSE(FileExists("C:\\New\\none.ini"));
    // Folders missing from the path are created before the file is written.
    EXPECT_TRUE(WritePrivateProfileString("s", "k", "v", "C:\\New\\Deep\\made.ini"));
    EXPECT_EQ(ReadFile(root / "drives/c/New/Deep/made.ini"), "[s]\r\nk=v\r\n");
}

// A child process reads the parent's write and writes a value back; then a forked process, a
// thread and the main thread each add 40 distinct keys to one section at the same time.
TEST(Ini, SecondProcessSeesWritesAndConcurrentWritersLoseNothing) {
    TempRoot root;
    const std::string f = "C:\\shared.ini";
    ASSERT_TRUE(WritePrivateProfileString("Main", "Who", "parent", f));
    EXPECT_EQ(wintest::RunInChild([&] {
                  if (GetPrivateProfileString("MAIN", "who", "", f) != "parent") return 1;
                  return WritePrivateProfileString("Main", "Child", "přišel", f) ? 0 : 2;
              }),
              0);
    EXPECT_EQ(GetPrivateProfileString("main", "child", "", f), "přišel");

    // Two processes and two threads each add their own keys at the same time.
    constexpr int kKeys = 40;
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < kKeys; ++i)
            if (!WritePrivateProfileString("Race", prefix + std::to_string(i), "v", f)) return 1;
        return 0;
    };
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(writer("c"));
    std::thread t([&] { writer("t"); });
    EXPECT_EQ(writer("p"), 0);
    t.join();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Three writers with 40 keys each make 120; any lost read-modify-write would leave fewer.
    EXPECT_EQ(GetPrivateProfileKeys("race", f).size(), 3u * kKeys);
}

// The child caps its file size at 8 bytes, so writing a 100-character value fails, and the child
// returns 0 only when the write reports that failure.
TEST(Ini, FailedWriteLeavesOldFile) {
    TempRoot root;
    const std::string f = "C:\\keep.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "old", f));
    EXPECT_EQ(wintest::RunInChild([&] {
                  wintest::LimitFileSize(8);
                  return WritePrivateProfileString("S", "k", std::string(100, 'x'), f) ? 1 : 0;
              }),
              0);
    // The file still holds exactly the earlier content, not a truncated mix.
    EXPECT_EQ(ReadFile(root / "drives/c/keep.ini"), "[S]\r\nk=old\r\n");
}

// TIniFile reads numbers more strictly than GetPrivateProfileInt: "$1F" is hexadecimal 31, but
// "12x" and plain text give the default.
TEST(Ini, TIniFileLikeVcl) {
    TempRoot root;
    TIniFile ini("C:\\Console\\admin.ini");
    EXPECT_FALSE(ini.SectionExists("Okno"));
    ini.WriteString("Okno", "Titulek", "Správce");
    ini.WriteInteger("Okno", "Left", -20);
    ini.WriteBool("Okno", "Max", true);
    ini.WriteString("Okno", "Hex", "$1F");
    ini.WriteString("Okno", "Bad", "12x");
    EXPECT_TRUE(ini.SectionExists("OKNO"));
    EXPECT_TRUE(ini.ValueExists("okno", "left"));
    EXPECT_FALSE(ini.ValueExists("okno", "top"));
    EXPECT_EQ(ini.ReadString("Okno", "Titulek", ""), "Správce");
    EXPECT_EQ(ini.ReadInteger("Okno", "Left", 0), -20);
    EXPECT_EQ(ini.ReadInteger("Okno", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Okno", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Okno", "Titulek", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Okno", "Max", false));
    EXPECT_TRUE(ini.ReadBool("Okno", "None", true));
    EXPECT_EQ(ini.ReadSection("Okno"), (std::vector<std::string>{"Titulek", "Left", "Max", "Hex", "Bad"}));
    // Index 1 is the second key, returned in key=value form.
    EXPECT_EQ(ini.ReadSectionValues("Okno")[1], "Left=-20");
    ini.DeleteKey("Okno", "Bad");
    EXPECT_EQ(ini.ReadSection("Okno").size(), 4u);
    ini.WriteString("Jiná", "a", "b");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Okno", "Jiná"}));
    // Erasing matches the section name without regard to case.
    ini.EraseSection("okno");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Jiná"});

    // A folder with the file's name makes the write fail, which TIniFile reports by throwing
    // IniFileError.
    ASSERT_TRUE(ForceDirectories("C:\\Dir.ini"));
    TIniFile bad("C:\\Dir.ini");
    EXPECT_THROW(bad.WriteString("a", "b", "c"), IniFileError);
}
