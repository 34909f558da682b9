/*
 * Tests spawning child programs, mapping Windows program paths and command lines onto the host
 * system, and the event log and system helpers. Process::Spawn passes an argument vector directly,
 * while ShellExecute and WinExec take one Windows-style command line; SplitCommandLine and
 * JoinCommandLine convert between such a line and a vector. The event log and tick count tests
 * install a fake clock and then reset it with SetClock(nullptr), so later tests see real time.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "common/clock.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/eventlog.h"
#include "compat/win/paths.h"
#include "compat/win/process.h"
#include "compat/win/system.h"

using namespace win;
using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;

// Each argument holds characters that a shell or a Windows command line would treat specially;
// printf prints each one back in brackets, so any change shows.
TEST(Process, ArgumentsArriveUnchanged) {
    testsupport::TempDir dir;
    const std::vector<std::string> args{"plain", "with space", "quote\"inside", "'single'", "",
                                        "back\\slash\\", "$HOME;|&*", "Příliš žluťoučký"};
    // The format holds a backslash followed by n, which printf itself turns into a newline, and
    // printf repeats the format for each remaining argument.
    std::vector<std::string> all{"[%s]\\n"};
    all.insert(all.end(), args.begin(), args.end());
    SpawnOptions options;
    options.stdoutFile = dir / "out.txt";
    Process p = Process::Spawn("printf", all, options);
    ASSERT_TRUE(p);
    ASSERT_EQ(p.Wait(), WaitResult::kExited);
    EXPECT_EQ(p.ExitCode(), 0);
    std::string expected;
    for (const auto& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(ReadFile(dir / "out.txt"), expected);
}

TEST(Process, WaitWithBoundExitCodesAndKill) {
    Process sleeper = Process::Spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    // A 50 ms wait on a 30-second sleep times out, and no exit code exists yet.
    EXPECT_EQ(sleeper.Wait(std::chrono::milliseconds(50)), WaitResult::kTimeout);
    EXPECT_TRUE(sleeper.IsRunning());
    EXPECT_FALSE(sleeper.ExitCode());
    // Terminate makes the given number the exit code, as checked below.
    EXPECT_TRUE(sleeper.Terminate(9));
    EXPECT_EQ(sleeper.Wait(std::chrono::milliseconds(0)), WaitResult::kExited);
    EXPECT_EQ(sleeper.ExitCode(), 9);

    Process three = Process::Spawn("/bin/sh", {"-c", "exit 3"});
    ASSERT_TRUE(three);
    EXPECT_EQ(three.Wait(std::chrono::seconds(60)), WaitResult::kExited);
    EXPECT_EQ(three.ExitCode(), 3);

    Process termed = Process::Spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(termed.Signal(SIGTERM));
    EXPECT_EQ(termed.Wait(), WaitResult::kExited);
    // A process ended by a signal reports 128 plus the signal number.
    EXPECT_EQ(termed.ExitCode(), 128 + SIGTERM);

    // A failed spawn tests false and sets the last error to file not found.
    EXPECT_FALSE(Process::Spawn("no-such-program-anywhere", {}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Process, WorkingFolderEnvironmentAndWindowsProgramPaths) {
    TempRoot root;
    // The script writes its working folder, TOOLVAR and all of its arguments, each followed by a
    // bar, into the file named by its first argument.
    WriteFile(root / "drives/c/Prog/tool", "#!/bin/sh\nprintf '%s|' \"$PWD\" \"$TOOLVAR\" \"$@\" > \"$1\"\n");
    ::chmod((root / "drives/c/Prog/tool").c_str(), 0755);
    WriteFile(root / "drives/c/Prog/readme.txt", "text");
    ForceDirectories("C:\\Work");
    const std::string out = (root / "out.txt").string();
    SpawnOptions options;
    options.workingDir = NativePath("C:\\work");
    options.extraEnv = {"TOOLVAR=a b"};
    // The upper-case path ending in .EXE still finds drives/c/Prog/tool.
    Process p = Process::Spawn("C:\\PROG\\TOOL.EXE", {out, "x y"}, options);
    ASSERT_TRUE(p);
    ASSERT_EQ(p.Wait(), WaitResult::kExited);
    EXPECT_EQ(ReadFile(out), (root / "drives/c/Work").string() + "|a b|" + out + "|x y|");

    // A missing file in an existing folder and a missing folder give different errors, and a file
    // that is not a program gives 31.
    EXPECT_EQ(ShellExecute("open", "C:\\Prog\\missing.exe", "", ""), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ShellExecute("open", "C:\\NoDir\\missing.exe", "", ""), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ShellExecute("open", "C:\\Prog\\readme.txt", "", ""), 31);
    const std::string out2 = (root / "out2.txt").string();
    // A value above 32 means success. The parameter string splits into out2, "two words" and "q
    // with its escaped quote; TOOLVAR is not set here, so its field is empty.
    EXPECT_GT(ShellExecute("open", "c:\\prog\\tool.exe", "\"" + out2 + "\" \"two words\" \\\"q", "C:\\Work"), 32);
    // ShellExecute does not wait for the program, so the test polls for up to 30 seconds until the
    // last argument appears.
    for (int i = 0; i < 3000 && ReadFile(out2).find("q|") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(out2), (root / "drives/c/Work").string() + "||" + out2 + "|two words|\"q|");
}

TEST(Process, WinExecFindsProgramPathsWithBlanks) {
    TempRoot root;
    WriteFile(root / "drives/c/Program Files/Vyx/MODEMAUDIO", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$3\"\n");
    ::chmod((root / "drives/c/Program Files/Vyx/MODEMAUDIO").c_str(), 0755);
    const std::string out = (root / "done.txt").string();
    // The path contains blanks and no quotes, yet the program is found and receives the three
    // words after it; the script writes to the file named by its third.
    EXPECT_GT(WinExec("C:\\Program Files\\Vyx\\MODEMAUDIO.EXE /R2W C:\\in.vyx " + out), 31u);
    for (int i = 0; i < 3000 && ReadFile(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(out), "/R2W|C:\\in.vyx|" + out + "|");
    EXPECT_EQ(WinExec("C:\\Program Files\\Vyx\\NONE.EXE /x"), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
    // Quoting the whole path still gives file not found for a missing program.
    EXPECT_EQ(WinExec("\"C:\\Program Files\\Vyx\\none.exe\""), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

// Each line is split, then joined and split again, and the second split must give the same
// arguments back.
TEST(Process, CommandLineSplitsLikeWindows) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    } cases[] = {
        {"/EXIT", {"/EXIT"}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" /CG:2", {"C:\\Program Files\\x.exe", "/CG:2"}},
        {"a\\\\b \"c\\\\\" d", {"a\\\\b", "c\\", "d"}},
        {"\\\"x\\\"", {"\"x\""}},
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {"\"\"", {""}},
        {"ab\"c d\"e", {"abc de"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(c.args)), c.args) << c.line;
    }
    EXPECT_EQ(QuoteArgument("plain"), "plain");
    // An argument with a blank gets quoted, and its trailing backslash is doubled so that it does
    // not escape the closing quote.
    EXPECT_EQ(QuoteArgument("a b\\"), "\"a b\\\\\"");
}

TEST(EventLog, EventsAppendAsLinesAndReadBack) {
    TempRoot root;
    // The fake clock fixes the timestamp written with each record.
    common::SetClock(std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 3, 4, 5, 6, 7, 0})));
    EventSource src("MailVyx Messaging Server");
    EXPECT_TRUE(src.Report(EventType::kError, 0, 0xC00000FF, {"Služba nemohla začít", "tab\there\nline"}));
    EXPECT_TRUE(ReportEvent("MailVyx Messaging Server", EventType::kInformation, 2, 1, {}));
    common::SetClock(nullptr);
    const auto events = ReadEventLog("MailVyx Messaging Server");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (EventRecord{"2026-03-04 05:06:07", "MailVyx Messaging Server", EventType::kError, 0,
                                      0xC00000FF, {"Služba nemohla začít", "tab\there\nline"}}));
    EXPECT_EQ(events[1].type, EventType::kInformation);
    EXPECT_EQ(events[1].category, 2);
    EXPECT_TRUE(events[1].strings.empty());
    // A log line starts with the time, the type name, the category and the event id in decimal;
    // 0xC00000FF is 3221225727, which makes 39 characters up to and including the next tab.
    EXPECT_EQ(ReadFile(root / "eventlog/MailVyx Messaging Server.log").substr(0, 39),
              "2026-03-04 05:06:07\tError\t0\t3221225727\t");
    // A source name never leads out of the log folder.
    EXPECT_TRUE(ReportEvent("../x", EventType::kWarning, 0, 5, {"w"}));
    EXPECT_EQ(ReadEventLog("../x").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root / "eventlog/.._x.log"));
}

TEST(System, NamesAndTicks) {
    setenv("MAILVYX_COMPUTERNAME", "kancelar", 1);
    // The name taken from the environment variable comes back in upper case.
    EXPECT_EQ(GetComputerName(), "KANCELAR");
    unsetenv("MAILVYX_COMPUTERNAME");
    EXPECT_FALSE(GetComputerName().empty());
    EXPECT_FALSE(GetUserName().empty());
    // With the fake clock installed, GetTickCount follows it, and Sleep(250) moves it forward by
    // 250.
    auto fake = std::make_shared<common::FakeClock>(0, 1000);
    common::SetClock(fake);
    EXPECT_EQ(GetTickCount(), 1000u);
    Sleep(250);
    EXPECT_EQ(GetTickCount(), 1250u);
    common::SetClock(nullptr);
}
