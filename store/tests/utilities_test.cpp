/*
 * Unit tests for the store's general helpers: phone-number and identifier checks, message-id
 * extraction from an envelope, three-character name codes, percentages near overflow, Czech count
 * words, the weekday abbreviation, working-file naming and cleanup, status notifications,
 * case-insensitive file lookup, and file copy and append. Several tests change process-wide state
 * through common::SetClock, common::SetRandom, win::SetFreeSpaceOverride and the wmcore notify
 * registry. Each of these is put back (nullptr, std::nullopt, ResetNotify) before the test ends,
 * so later tests see the defaults. TempDir and TempRoot give each test its own directory.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "compat/win/paths.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/notify.h"
#include "store/errors.h"
#include "store/file_helpers.h"
#include "store/utilities.h"

namespace {

using namespace store;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::TempRoot;
using testsupport::WriteFile;

TEST(Utilities, TelephoneNumbers) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", false},          {"@anything--", true}, {"-123", true},    {"--123", false},
        {"-12-3", false},     {"12--3", false},      {"1-2-3-4", true}, {"1-2-3-4-5", false},
        {"123-", false},      {"abc", true},         {"0042-602", true},
    };
    // Dash rules shown by the cases: one leading dash passes, but a leading dash combined with an
    // inner one ('-12-3') fails, as does a doubled dash. Three inner dashes pass while four fail,
    // and a trailing dash is rejected.
    for (const auto& c : cases) EXPECT_EQ(JePlatneTelCislo(c.text), c.valid) << c.text;
}

TEST(Utilities, IdsAndHexTexts) {
    EXPECT_FALSE(IsHexText("00ab"));
    EXPECT_TRUE(IsHexText(""));
    EXPECT_TRUE(IsHexText("00AB12CDxyz"));  // only the first eight count
    // User ids are exactly eight characters; a lowercase 's' in first place is accepted, while an
    // uppercase 'S' in second place is not.
    EXPECT_TRUE(IsValidUserId("00000001"));
    EXPECT_TRUE(IsValidUserId("s000001a"));
    EXPECT_FALSE(IsValidUserId("0S000001"));
    EXPECT_FALSE(IsValidUserId("0000001"));
    // The id is read as a little-endian 32-bit value, so 0x2B at 213 and 0x1A at 214 give
    // 0x00001A2B.
    std::vector<std::uint8_t> env(430, 0);
    env[213] = 0x2B;
    env[214] = 0x1A;
    EXPECT_EQ(GetMessageIdText(env), "00001A2B");
    // Once the 32-bit field at 345 is non-zero it wins over the one at 213, which is still set:
    // 0xEF at 345 and 0xBE at 348 read as 0xBE0000EF.
    env[345] = 0xEF;
    env[348] = 0xBE;
    EXPECT_EQ(GetMessageIdText(env), "BE0000EF");
    // Kind 0 maps to bit 0x4000, kind 2 to 0x8000 and kind 1 to no flag.
    EXPECT_EQ(DeliveryKindFlag(0), 0x4000);
    EXPECT_EQ(DeliveryKindFlag(1), 0);
    EXPECT_EQ(DeliveryKindFlag(2), 0x8000);
}

TEST(Utilities, NameCodesAndTheirLimit) {
    std::string code;
    // '!' is the zero digit and the last character is least significant. Without the flag, 53 is
    // one in the middle place ('!#!'); with the flag, 52 already gives it, so the flag makes the
    // last two places count in base 52.
    EXPECT_EQ(NumberToNameCode(0, false, code), 0);
    EXPECT_EQ(code, "!!!");
    EXPECT_EQ(NumberToNameCode(0, true, code), 0);
    EXPECT_EQ(code, "!!!");
    EXPECT_EQ(NumberToNameCode(53, false, code), 0);
    EXPECT_EQ(code, "!#!");
    EXPECT_EQ(NumberToNameCode(52, true, code), 0);
    EXPECT_EQ(code, "!#!");
    // The first place has 27 values, so the largest codes are 27*53*53-1 = 75842 and 27*52*52-1 =
    // 73007.
    EXPECT_EQ(NumberToNameCode(27 * 53 * 53 - 1, false, code), 0);
    EXPECT_EQ(code, "\x7F\x7F\x7F");
    EXPECT_EQ(NumberToNameCode(27 * 52 * 52 - 1, true, code), 0);
    EXPECT_EQ(code, "\x7F~~");  // the second and third never reach 0x7F
    // One past either maximum returns kErrTempFileName; after the failing call at 0xFFFFFFFF the
    // output string is empty.
    EXPECT_EQ(NumberToNameCode(27 * 53 * 53, false, code), kErrTempFileName);
    EXPECT_EQ(NumberToNameCode(27 * 52 * 52, true, code), kErrTempFileName);
    EXPECT_EQ(NumberToNameCode(0xFFFFFFFFu, false, code), kErrTempFileName);
    EXPECT_TRUE(code.empty());
}

TEST(Utilities, PercentNearOverflow) {
    EXPECT_EQ(PercentOf(5, 0), 100);
    EXPECT_EQ(PercentOf(30000000, 60000000), 50);
    // 21474835*100 fits in a signed 32-bit int but 21474836*100 does not, so this pair probes that
    // edge; 4000000000 covers the unsigned range.
    EXPECT_EQ(PercentOf(21474835, 21474835), 100);
    EXPECT_EQ(PercentOf(21474836, 42949672), 50);
    EXPECT_EQ(PercentOf(4000000000u, 4000000000u), 100);
    EXPECT_EQ(PercentOf(1, 3), 33);
}

TEST(Utilities, WordsAndWeekday) {
    EXPECT_EQ(FoundWord(0), "Nalezeno");
    EXPECT_EQ(FoundWord(1), "Nalezena");
    EXPECT_EQ(FoundWord(4), "Nalezeny");
    // A negative count gets the same word as zero.
    EXPECT_EQ(FoundWord(-3), "Nalezeno");
    // 21 gives 'adres', so a count ending in 1 does not take the singular form.
    EXPECT_EQ(AddressWord(21), "adres");
    EXPECT_EQ(AddressWord(3), "adresy");
    EXPECT_EQ(AddressWord(1), "adresa");
    // The fake clock is installed globally; Set then moves that same clock, so the second lookup
    // sees the new time without another SetClock.
    auto clock = std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 10, 9, 0, 0}));
    common::SetClock(clock);
    EXPECT_EQ(GetWeekdayAbbrev(), "\xACt");  // Thursday, "Čt" in CP852
    clock->Set(common::EncodeDateTime({2026, 12, 8, 9, 0, 0}));
    EXPECT_EQ(GetWeekdayAbbrev(), "\xE9t");  // Tuesday, "Út"
    common::SetClock(nullptr);
}

TEST(Utilities, DoxHliName) {
    common::SetRandom(std::make_shared<common::FakeRandom>(3));
    ChooseDoxHliName();
    // The random source is removed before DoxHliName is read, which shows the name is kept from
    // ChooseDoxHliName rather than drawn on each read.
    common::SetRandom(nullptr);
    const std::string name = DoxHliName();
    ASSERT_EQ(name.size(), 8u);
    EXPECT_EQ(name[0], 'X');
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 1), std::string::npos);
}

TEST(Utilities, WorkingFilesGoAtUnload) {
    TempDir dir;
    ChooseDoxHliName();
    const std::string support = dir.path().string() + "\\";
    WriteFile(dir / (DoxHliName() + ".DOX"), "d");
    WriteFile(dir / (DoxHliName() + ".HLI"), "h");
    WriteFile(dir / "OTHER.DOX", "o");
    // Only the .DOX and .HLI files of the current name go; OTHER.DOX stays.
    RemoveDoxHliFiles(support);
    EXPECT_FALSE(std::filesystem::exists(dir / (DoxHliName() + ".DOX")));
    EXPECT_FALSE(std::filesystem::exists(dir / (DoxHliName() + ".HLI")));
    EXPECT_TRUE(std::filesystem::exists(dir / "OTHER.DOX"));
    RemoveDoxHliFiles("");  // no session: nothing to do
}

TEST(Utilities, NotificationsReachTheRegisteredCallbackOnly) {
    std::vector<std::pair<int, std::string>> got;
    // Records wParam together with the text lParam points to when wParam is 2, or otherwise lParam
    // and the message number joined by '/'.
    const auto handle = wmcore::RegisterNotifyProc([&](std::uint16_t msg, std::uint16_t wParam, std::intptr_t lParam) {
        got.emplace_back(wParam, wParam == 2 ? std::string(reinterpret_cast<const char*>(lParam))
                                             : std::to_string(lParam) + "/" + std::to_string(msg));
    });
    // With no notify window set, both sends are dropped before any callback runs.
    wmcore::wmSetNotifyWindow(wmcore::kNoNotifyWindow, 0);
    SendStatusText("dropped");
    SendProgress(0, 10);
    EXPECT_TRUE(got.empty());
    // From here sends reach the callback with message number 0xC123. Status text arrives as wParam
    // 2 with its bytes unchanged; progress arrives as wParam 0 with the percentage (1 of 2 = 50)
    // in lParam.
    wmcore::wmSetNotifyWindow(handle, 0xC123);
    SendStatusText("Na\x9D\xA1t\xA0m");
    SendProgress(0, PercentOf(1, 2));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<int, std::string>{2, "Na\x9D\xA1t\xA0m"}));
    EXPECT_EQ(got[1], (std::pair<int, std::string>{0, "50/" + std::to_string(0xC123)}));
    wmcore::ResetNotify();
}

TEST(Utilities, FilesAreFoundWithoutRegardToCase) {
    TempRoot root;
    WriteFile(root / "drives" / "c" / "POSTA" / "MSVYX.INI", "x");
    // Each path component is matched without regard to case, through both the drive form and the
    // native path.
    EXPECT_TRUE(ShortFileExists("C:\\posta\\msvyx.ini"));
    EXPECT_TRUE(ShortFileExists((root / "drives" / "c" / "posta" / "msvyx.ini").string()));
    EXPECT_TRUE(ShortDirectoryExists("c:\\Posta\\"));
    EXPECT_FALSE(ShortFileExists("C:\\posta\\mvyx.ini"));
    // With a wildcard, the size of the match is returned: 1 byte here.
    EXPECT_EQ(FindFileSize("C:\\POSTA\\*.ini"), 1u);
    EXPECT_EQ(GetFileSizeByName("C:\\posta\\msvyx.ini"), 1);
    // The existing POSTA directory is reused despite the different case, and A and B are added
    // under it.
    EXPECT_TRUE(ShortForceDirectories("C:\\posta\\A\\B\\"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "drives" / "c" / "POSTA" / "A" / "B"));
    WriteFile(root / "drives" / "c" / "POSTA" / "A" / "1.TMP", "1");
    WriteFile(root / "drives" / "c" / "POSTA" / "A" / "2.tmp", "2");
    // The mask *.TMP also matches the lowercase 2.tmp; the files go, but subdirectory B is left.
    EXPECT_FALSE(DeleteFilesByMask("C:\\POSTA\\A\\*.TMP"));
    EXPECT_FALSE(std::filesystem::exists(root / "drives" / "c" / "POSTA" / "A" / "2.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "drives" / "c" / "POSTA" / "A" / "B"));
    const std::string temp = MakeTempFileName();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(ShortFileExists(temp));
    EXPECT_NE(temp.find("$#"), std::string::npos);
}

TEST(Utilities, CopyStoreFile) {
    TempDir dir;
    const std::string src = (dir / "A.DAT").string(), dst = (dir / "B.DAT").string();
    WriteFile(src, std::string(200000, 'q'));
    // With false the copy keeps the source; with true (below) the source is removed after a
    // successful copy.
    EXPECT_EQ(CopyStoreFile(src, dst, false), 0);
    EXPECT_EQ(ReadFile(dst), std::string(200000, 'q'));
    EXPECT_EQ(CopyStoreFile((dir / "NONE").string(), dst, false), kErrOpenSource);
    EXPECT_EQ(CopyStoreFile(src, (dir / "NODIR" / "B.DAT").string(), false), kErrCreateTarget);
    // Too little free space on the target's drive: 89 and no target.
    win::SetFreeSpaceOverride(1000);
    EXPECT_EQ(CopyStoreFile(src, (dir / "E.DAT").string(), true), kErrDiskFull);
    win::SetFreeSpaceOverride(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / "E.DAT"));
    EXPECT_TRUE(std::filesystem::exists(src));
    EXPECT_EQ(CopyStoreFile(src, (dir / "C.DAT").string(), true), 0);
    EXPECT_FALSE(std::filesystem::exists(src));
}

TEST(Utilities, CopyThatRunsOutOfDiskLeavesNoTarget) {
    TempDir dir;
    const std::string src = (dir / "A.DAT").string(), dst = (dir / "B.DAT").string();
    WriteFile(src, std::string(300000, 'q'));
    // A child whose files may not grow beyond 100000 bytes stands for a full disk.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child, so CopyStoreFile sees the failure.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &lim);
        // The copy's return code becomes the exit status that the parent reads with WEXITSTATUS.
        _exit(CopyStoreFile(src, dst, true));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kErrDiskFull);
    EXPECT_FALSE(std::filesystem::exists(dst));
    EXPECT_TRUE(std::filesystem::exists(src));  // the source is kept when the copy failed
}

TEST(Utilities, AppendThroughTheCoreFileLayer) {
    TempDir dir;
    WriteFile(dir / "PART.TXT", "world");
    WriteFile(dir / "ALL.TXT", "hello ");
    wmcore::WmFile target((dir / "ALL.TXT").string());
    // Appends the part file's contents to the end of the target opened through the core file
    // layer.
    PridejKSouboru(target, (dir / "PART.TXT").string());
    EXPECT_EQ(ReadFile(dir / "ALL.TXT"), "hello world");
    // A target that does not exist yet is created, holding only the appended text.
    wmcore::WmFile fresh((dir / "NEW.TXT").string());
    PridejKSouboru(fresh, (dir / "PART.TXT").string());
    EXPECT_EQ(ReadFile(dir / "NEW.TXT"), "world");
}

}  // namespace
