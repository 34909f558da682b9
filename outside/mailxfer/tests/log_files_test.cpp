/*
 * Tests the log and statistics file helpers under a fake clock set in SetUp and removed in
 * TearDown. The daily log is named MX plus two-digit year, month and day with a .LOG suffix in the
 * given folder. A new day erases MX logs older than the kept number of days. EraseOldStatFiles
 * applies the same age rule to ST files in the configured statistics folder and returns how many
 * it erased.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/clock.h"
#include "common/testsupport/temp_root.h"
#include "outside/mailxfer/log_files.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {
namespace fs = std::filesystem;

class LogFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibrary();
        // Half past ten, so advancing fourteen hours crosses into the next day.
        clock_ = std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 12, 10, 30, 0, 0}));
        common::SetClock(clock_);
    }
    void TearDown() override {
        common::SetClock(nullptr);
        ResetLibrary();
    }
    void Touch(const fs::path& p) { testsupport::WriteFile(p, "x\r\n"); }

    std::shared_ptr<common::FakeClock> clock_;
    testsupport::TempDir dir_;
};

TEST_F(LogFilesTest, NameFollowsTheDayAndTheGivenDirectory) {
    std::string base = dir_.path().string();
    // The trailing slash is optional; the name gets one separator either way.
    EXPECT_EQ(GetLogFileName(base + "/", 0), base + "/MX261212.LOG");
    EXPECT_EQ(GetLogFileName(base, 0), base + "/MX261212.LOG");
    clock_->Advance(std::chrono::hours(14));  // past midnight
    EXPECT_EQ(GetLogFileName(base + "/", 0), base + "/MX261213.LOG");
}

TEST_F(LogFilesTest, DayChangeErasesOldLogsOnly) {
    for (const char* n : {"MX261208.LOG", "mx261209.log", "MX261210.LOG", "MX261212.LOG", "MX2612XX.LOG",
                          "OTHER.LOG", "ST261201.STA"})
        Touch(dir_ / n);
    // With 3 kept days, a log exactly 3 days old stays and one 4 days old goes. Names in either
    // letter case count, while a date part that is not digits or a file with another prefix is
    // never touched.
    GetLogFileName(dir_.path().string(), 3);
    EXPECT_FALSE(fs::exists(dir_ / "MX261208.LOG"));  // 4 days old
    EXPECT_TRUE(fs::exists(dir_ / "mx261209.log"));   // 3 days old: kept
    EXPECT_TRUE(fs::exists(dir_ / "MX261210.LOG"));
    EXPECT_TRUE(fs::exists(dir_ / "MX261212.LOG"));
    EXPECT_TRUE(fs::exists(dir_ / "MX2612XX.LOG"));
    EXPECT_TRUE(fs::exists(dir_ / "OTHER.LOG"));
    EXPECT_TRUE(fs::exists(dir_ / "ST261201.STA"));

    // Within the same day the folder is not scanned again; the next day it is.
    Touch(dir_ / "MX261201.LOG");
    GetLogFileName(dir_.path().string(), 3);
    EXPECT_TRUE(fs::exists(dir_ / "MX261201.LOG"));
    // A full day later the scan runs again, and the file kept as 3 days old is now 4 days old.
    clock_->Advance(std::chrono::hours(24));
    GetLogFileName(dir_.path().string(), 3);
    EXPECT_FALSE(fs::exists(dir_ / "MX261201.LOG"));
    EXPECT_FALSE(fs::exists(dir_ / "mx261209.log"));  // now 4 days old
}

TEST_F(LogFilesTest, ZeroDaysKeepsEverything) {
    Touch(dir_ / "MX200101.LOG");
    // Zero days turns erasing off, so even a years-old log survives.
    GetLogFileName(dir_.path().string(), 0);
    EXPECT_TRUE(fs::exists(dir_ / "MX200101.LOG"));
}

TEST_F(LogFilesTest, EraseOldStatFiles) {
    SetStatDirectory(dir_.path());
    for (const char* n : {"ST261130.STA", "st261205.sta", "ST261206.STA", "ST261212.STA", "MX261101.LOG"})
        Touch(dir_ / n);
    // Zero erases nothing here as well. With 7 days the file twelve days old goes, while the one
    // exactly seven days old and the MX log stay, since only ST files count.
    EXPECT_EQ(EraseOldStatFiles(0), 0);
    EXPECT_EQ(EraseOldStatFiles(7), 1);
    EXPECT_FALSE(fs::exists(dir_ / "ST261130.STA"));
    EXPECT_TRUE(fs::exists(dir_ / "st261205.sta"));  // exactly 7 days
    EXPECT_EQ(EraseOldStatFiles(6), 1);
    EXPECT_FALSE(fs::exists(dir_ / "st261205.sta"));
    EXPECT_TRUE(fs::exists(dir_ / "ST261206.STA"));
    EXPECT_TRUE(fs::exists(dir_ / "ST261212.STA"));
    EXPECT_TRUE(fs::exists(dir_ / "MX261101.LOG"));
}

// With no statistics folder set since the reset, the call returns 0.
TEST_F(LogFilesTest, NoStatDirectoryErasesNothing) { EXPECT_EQ(EraseOldStatFiles(1), 0); }

}  // namespace
}  // namespace mailxfer
