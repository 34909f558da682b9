/*
 * Tests the debug trace kept in ZERORUR.ERR on drive C. Only LoadDebugLog decides whether tracing
 * is on, from whether the file exists at that moment. While it is on, writes add the prefix, end
 * in CRLF, convert text to Windows-1250 and clear the pending I/O result, and a failed write
 * raises nothing. A fixed random source makes each run draw the same values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/clock.h"
#include "common/testsupport/temp_root.h"
#include "store/debug_log.h"
#include "store/io_state.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;

std::filesystem::path LogFile(const TempRoot& root) { return root / "drives" / "c" / "ZERORUR.ERR"; }

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { common::SetRandom(std::make_shared<common::FakeRandom>(7)); }
    void TearDown() override { common::SetRandom(nullptr); }
    TempRoot root;
};

TEST_F(DebugLogTest, OffWhenTheFileIsMissingAtLoad) {
    store::LoadDebugLog();
    EXPECT_FALSE(store::DebugLogEnabled());
    store::WriteDebugLog("nothing");
    EXPECT_FALSE(std::filesystem::exists(LogFile(root)));
    // Created later, the file stays unused until the next load.
    WriteFile(LogFile(root), "");
    store::WriteDebugLog("still nothing");
    EXPECT_EQ(ReadFile(LogFile(root)), "");
}

TEST_F(DebugLogTest, LinesCarryThePrefixAndTheBannerComesFirst) {
    WriteFile(LogFile(root), "");
    store::LoadDebugLog();
    ASSERT_TRUE(store::DebugLogEnabled());
    const std::string prefix = store::DebugLogPrefix();
    // The prefix is eight characters: WM followed by upper-case hexadecimal digits.
    ASSERT_EQ(prefix.size(), 8u);
    EXPECT_EQ(prefix.substr(0, 2), "WM");
    EXPECT_EQ(prefix[2], '0');  // the number is below 0x10000000
    EXPECT_EQ(prefix.find_first_not_of("0123456789ABCDEF", 2), std::string::npos);

    store::WriteDebugLog("Start JeEMI100");
    store::DebugLogBool("MazaciFlag: ", true);
    const std::string text = ReadFile(LogFile(root));
    // The first write after loading puts the banner before any traced line.
    EXPECT_EQ(text.rfind(prefix + " ******* START ******* storeapi ", 0), 0u);
    EXPECT_NE(text.find("\r\n" + prefix + " Start JeEMI100\r\n"), std::string::npos);
    // DebugLogBool writes true as True.
    EXPECT_NE(text.find(prefix + " MazaciFlag: True\r\n"), std::string::npos);
}

TEST_F(DebugLogTest, LongLinesAreCutAndADeletedFileIsCreatedAgain) {
    WriteFile(LogFile(root), "");
    store::LoadDebugLog();
    std::filesystem::remove(LogFile(root));
    // 255 x's behind the 9-character prefix and space are cut to 255 characters, leaving 246 x's,
    // then CRLF, for 257 bytes.
    store::WriteDebugLog(std::string(255, 'x'));
    const std::string text = ReadFile(LogFile(root));
    // No banner: the new file starts with this line, cut to 255 characters with its prefix.
    ASSERT_EQ(text.size(), 255u + 2);
    EXPECT_EQ(text.substr(0, 9), store::DebugLogPrefix() + " ");
    EXPECT_EQ(text.substr(253), "xx\r\n");
}

TEST_F(DebugLogTest, CzechTextsGoOutInWindows1250) {
    WriteFile(LogFile(root), "");
    store::LoadDebugLog();
    store::WriteDebugLog("Neexistuje čeština");
    // The expected bytes are the Windows-1250 form of the text passed in as UTF-8.
    EXPECT_NE(ReadFile(LogFile(root)).find("Neexistuje \xE8\x65\x9Atina\r\n"), std::string::npos);
}

TEST_F(DebugLogTest, PendingResultClearedByALineButKeptByLogIOError) {
    WriteFile(LogFile(root), "");
    store::LoadDebugLog();
    store::SetPendingIOResult(5);
    // LogIOError writes its tag, the pending result and its system message without consuming the
    // result.
    store::LogIOError("-1-");
    EXPECT_EQ(store::PendingIOResult(), 5);
    EXPECT_NE(ReadFile(LogFile(root)).find(" -1- 5 Access is denied.\r\n"), std::string::npos);
    store::WriteDebugLog("next");
    EXPECT_EQ(store::PendingIOResult(), 0);
}

TEST_F(DebugLogTest, DisabledLogLeavesThePendingResult) {
    store::LoadDebugLog();
    store::SetPendingIOResult(2);
    // With tracing off, nothing touches the pending result, so TakeIOResult still returns 2.
    store::WriteDebugLog("x");
    EXPECT_EQ(store::TakeIOResult(), 2);
}

TEST_F(DebugLogTest, AnUnwritableDriveIsSwallowed) {
    // Drive C is a plain file here, so the trace can never be opened.
    WriteFile(LogFile(root), "");
    store::LoadDebugLog();
    std::filesystem::remove_all(root / "drives" / "c");
    WriteFile(root / "drives" / "c", "not a folder");
    store::SetPendingIOResult(3);
    store::WriteDebugLog("lost");
    // The failed write still clears the pending result and raises nothing.
    EXPECT_EQ(store::PendingIOResult(), 0);
}

}  // namespace
