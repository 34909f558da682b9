/*
 * Checks the engine log against a fake clock. It covers which writer reaches the file, the view or
 * both, the exact text and timestamp of each line, how the file is named and announced, that
 * nothing is written once the log is closed, and that lines from many threads stay whole. Ordinary
 * lines are stamped with the engine's TickTime, while separators read the clock. Because these two
 * times differ, every expected line shows which one a writer used. File text is compared after
 * conversion to CP1250 with CR LF endings, while view text is plain UTF-8 without line ends.
 */
#include "engine/engine_log.h"

#include <set>
#include <sstream>
#include <thread>

#include "common/clock.h"
#include "common/codepage.h"
#include "engine/tests/engine_fixture.h"

namespace engine {
namespace {

using Lines = std::vector<std::string>;

class EngineLogTest : public testing::EngineFixture {
protected:
    std::shared_ptr<common::FakeClock> clock =
        std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 12, 10, 20, 30}));
    std::filesystem::path logFile = dir / "engine.log";

    void SetUp() override {
        EngineFixture::SetUp();
        common::SetClock(clock);
        Engine().TickTime = common::EncodeDateTime({2026, 12, 12, 8, 5, 9});
    }
    void TearDown() override {
        common::SetClock(nullptr);
        EngineFixture::TearDown();
    }
    std::string FileText() {
        // Returns an empty string when no file was created, so tests can compare against an empty
        // log instead of failing on a missing file.
        return std::filesystem::exists(logFile) ? testsupport::ReadFile(logFile) : std::string();
    }
};

TEST_F(EngineLogTest, EachWriterWritesItsExactLine) {
    LogMsg("SMTP: Spojení přijato.");
    // The first write creates the file, and the view gets this announcement just before the first
    // line. The file itself never holds the announcement.
    const std::string announce = "Založen nový log. soubor " + logFile.string() + ".";
    EXPECT_EQ(view->Lines(), (Lines{announce, "08:05:09 SMTP: Spojení přijato."}));
    EXPECT_EQ(FileText(), common::Utf8ToCp1250("08:05:09 SMTP: Spojení přijato.\r\n"));

    WriteLogLine("plain");
    // The flags choose file and view in that order: "file only" reaches only the file and "view
    // only" only the view.
    WriteLogTimed("file only", true, false);
    WriteLogTimed("view only", false, true);
    LogToFileOnly("gateway");
    LogEvent("event");
    WriteLogRaw("raw");
    // A separator is preceded by an empty line in both outputs. It carries the clock's weekday,
    // time and short date rather than TickTime.
    LogSeparator("MailVyx MESSAGING SERVER v. 4.0 START");
    // Debug lines are dropped while DebugLog is off. Once it is on, they get "* " after the
    // timestamp.
    LogDebugMsg("hidden");
    Engine().DebugLog = true;
    LogDebugMsg("shown");
    EXPECT_EQ(view->Lines(), (Lines{announce, "08:05:09 SMTP: Spojení přijato.", "plain", "08:05:09 view only",
                                    "08:05:09 event", "raw", "",
                                    "--- sobota 10:20:30 12.12.26 MailVyx MESSAGING SERVER v. 4.0 START ---",
                                    "08:05:09 * shown"}));
    EXPECT_EQ(FileText(), common::Utf8ToCp1250("08:05:09 SMTP: Spojení přijato.\r\nplain\r\n08:05:09 file only\r\n"
                                               "08:05:09 gateway\r\n08:05:09 event\r\nraw\r\n\r\n"
                                               "--- sobota 10:20:30 12.12.26 MailVyx MESSAGING SERVER v. 4.0 START ---\r\n"
                                               "08:05:09 * shown\r\n"));
    // A day-change line carries only the weekday and the date, with no time.
    EXPECT_EQ(DayChangeLine(common::EncodeDateTime({2026, 12, 14})), "--- pondělí 14.12.26 ---");
    EXPECT_EQ(LogFileName(), logFile.string());
}

TEST_F(EngineLogTest, MailTransferLibraryNamesTheFileByDay) {
    // With no namer set, the log builds its own name in the temporary folder from MX plus a
    // two-digit year, month and day.
    SetLogFileNamer(nullptr);
    LogMsg("den");
    EXPECT_EQ(LogFileName(), (dir / "MX261212.LOG").string());
    EXPECT_EQ(testsupport::ReadFile(dir / "MX261212.LOG"), "08:05:09 den\r\n");
}

TEST_F(EngineLogTest, LogToFileOffWritesNoFile) {
    Engine().Settings.LogToFile = kOff;
    // With LogToFile off, file-only lines disappear and view lines still arrive. No file is
    // created, so no announcement is made either.
    LogToFileOnly("nothing");
    LogMsg("view");
    EXPECT_FALSE(std::filesystem::exists(logFile));
    EXPECT_EQ(view->Lines(), Lines{"08:05:09 view"});
}

TEST_F(EngineLogTest, NothingAfterTheLogIsClosed) {
    LogMsg("last");
    const std::string before = FileText();
    const auto viewBefore = view->Lines();
    // After CloseLog, every writer does nothing to either output, including the raw WriteLog with
    // both flags set.
    CloseLog();
    EXPECT_TRUE(LogClosed());
    LogMsg("late");
    LogSeparator("STOP");
    LogToFileOnly("late gateway");
    WriteLog("late raw", true, true);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(view->Lines(), viewBefore);
}

TEST_F(EngineLogTest, NewFileNameIsAnnouncedWhenTheFileIsCreated) {
    int day = 1;
    // The namer is consulted again on later writes. A changed name opens a new file and announces
    // it, while an unchanged name appends to the same file without a second announcement.
    SetLogFileNamer([&](const std::filesystem::path& d, int) { return (d / ("MX" + std::to_string(day) + ".LOG")).string(); });
    LogMsg("a");
    day = 2;
    LogMsg("b");
    LogMsg("c");
    EXPECT_EQ(view->Lines(), (Lines{"Založen nový log. soubor " + (dir / "MX1.LOG").string() + ".", "08:05:09 a",
                                    "Založen nový log. soubor " + (dir / "MX2.LOG").string() + ".", "08:05:09 b",
                                    "08:05:09 c"}));
    EXPECT_EQ(testsupport::ReadFile(dir / "MX2.LOG"), "08:05:09 b\r\n08:05:09 c\r\n");
}

TEST_F(EngineLogTest, FileErrorsGoToTheViewOnlyWhenTheViewWasAsked) {
    // The folder does not exist, so opening fails. The error line reaches the view only when the
    // failing write itself asked for the view: the file-only write stays silent, while LogMsg
    // reports the error once before its own line.
    SetLogFileNamer([this](const std::filesystem::path&, int) { return (dir / "missing" / "x.log").string(); });
    LogToFileOnly("lost");
    EXPECT_TRUE(view->Lines().empty());
    LogMsg("shown");
    EXPECT_EQ(view->Lines(), (Lines{"Chyba 2 při otevírání log. souboru!", "08:05:09 shown"}));
}

TEST_F(EngineLogTest, LinesOfSeveralThreadsNeverInterleave) {
    // Lines with 300 filler characters make torn writes visible. Each line must start with its
    // prefix and end with the whole filler, and all 1600 distinct thread/index tags must appear.
    constexpr int kThreads = 8, kLines = 200;
    const std::string filler(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string line = "T" + std::to_string(t) + "-" + std::to_string(i) + " " + filler;
                // Even indices go to the file only and odd ones through LogMsg, so both writers
                // compete for the same file while AppendLineToFile fills a second one.
                if (i % 2) LogMsg(line); else LogToFileOnly(line);
                AppendLineToFile(dir / "W3CA.LOG", line);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& [file, prefix] : {std::pair{logFile, std::string("08:05:09 ")}, std::pair{dir / "W3CA.LOG", std::string()}}) {
        std::istringstream in(testsupport::ReadFile(file));
        std::set<std::string> seen;
        std::string line;
        while (std::getline(in, line)) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            ASSERT_EQ(line.substr(0, prefix.size()), prefix);
            ASSERT_EQ(line.substr(line.size() - filler.size()), filler) << line;
            // The tag is the text between the prefix and the first space, for example "T3-17".
            seen.insert(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines)) << file;
    }
}

}  // namespace
}  // namespace engine
