/*
 * Tests the fixed byte layout of a message envelope and the drawing of message numbers from a
 * counter file in an office directory. The layout test pins every field offset and checks that
 * adjoining fields meet. The counter tests run under a fake clock installed in SetUp and removed
 * in TearDown, so a new or damaged counter starts from a known clock value. The last test forks
 * processes that draw at once and checks that no number is handed out twice and none is left out.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/envelope.h"
#include "outside/wmcore/message_numbers.h"

namespace {

using namespace wmcore;
using testsupport::TempDir;

TEST(Envelope, OffsetsAndSizes) {
    struct Field {
        std::size_t offset, expected;
    };
    // Each participant block is kSize bytes, and the envelope holds the sender, a second
    // participant and the addressee this way, so their offsets step by 71: 0, 71, 142.
    const Field fields[] = {
        {participant::kName, 0},          {participant::kOffice, 31},     {participant::kKind, 40},
        {participant::kId, 41},           {participant::kNumber, 50},     {participant::kSize, 71},
        {envelope::kSender, 0},           {envelope::kSenderKind, 40},    {envelope::kSenderId, 41},
        {envelope::kSecond, 71},          {envelope::kAddressee, 142},    {envelope::kAddresseeKind, 182},
        {envelope::kDate, 213},           {envelope::kDate2, 217},        {envelope::kFileCount, 221},
        {envelope::kFlags, 225},          {envelope::kForwardByte, 227},  {envelope::kConfirmDate, 228},
        {envelope::kArchiveMark, 232},    {envelope::kWindowStart, 233},  {envelope::kWindowEnd, 237},
        {envelope::kSubject, 241},        {envelope::kClassCode, 336},    {envelope::kInternetRecipients, 337},
        {envelope::kInfoFlags, 339},      {envelope::kTimeStamp, 341},    {envelope::kMessageNumber, 345},
        {envelope::kMimeIdHigh, 349},     {envelope::kArchiveMarkCopy, 353}, {envelope::kFixedSenderId, 395},
        {envelope::kFlags2, 427},         {envelope::kCodingMode, 429},   {kEnvelopeSize, 430},
    };
    for (const auto& f : fields) EXPECT_EQ(f.offset, f.expected);
    // Each field ends where the next begins: the participant's short strings and the subject.
    EXPECT_EQ(participant::kName + 1 + participant::kNameLen, participant::kOffice);
    EXPECT_EQ(participant::kOffice + 1 + participant::kOfficeLen, participant::kKind);
    EXPECT_EQ(participant::kId + 1 + participant::kIdLen, participant::kNumber);
    EXPECT_EQ(participant::kNumber + 1 + participant::kNumberLen, participant::kSize);
    EXPECT_EQ(envelope::kAddressee + participant::kSize, envelope::kDate);
    // The subject's text ends at byte 302, before the class code at 336.
    EXPECT_EQ(envelope::kSubject + 1 + envelope::kSubjectLen, 302u);
    EXPECT_EQ(envelope::kCodingMode + 1, kEnvelopeSize);
}

class MessageNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        // 17147 days, 1481500800 seconds, after 1980-01-01.
        clock_ = std::make_shared<common::FakeClock>(46368.0);
        // The fake clock is installed process-wide, which is why TearDown puts the real one back
        // for the tests that follow.
        common::SetClock(clock_);
    }
    void TearDown() override { common::SetClock(nullptr); }
    // MVYX.CZS is the counter file that DrawMessageNumber keeps in the given directory.
    std::string Counter() const { return testsupport::ReadFile(dir_ / "MVYX.CZS"); }

    TempDir dir_;
    std::shared_ptr<common::FakeClock> clock_;
};

TEST_F(MessageNumbers, CountFromTheClockThenOneByOne) {
    std::uint32_t a = 0, b = 0;
    ASSERT_TRUE(DrawMessageNumber(dir_.path().string(), a));
    // A trailing slash on the directory reaches the same counter file, so the second draw
    // continues from the first.
    ASSERT_TRUE(DrawMessageNumber(dir_.path().string() + "/", b));
    EXPECT_EQ(a, 1481500800u);
    EXPECT_EQ(b, a + 1);
    const std::string bytes = Counter();
    // The file holds exactly kMessageNumberFileSize bytes: the last number drawn, then its bitwise
    // complement as a check word.
    ASSERT_EQ(bytes.size(), kMessageNumberFileSize);
    const common::RecordView v(common::AsBytes(bytes));
    EXPECT_EQ(v.U32(0), b);
    EXPECT_EQ(v.U32(4), ~b);
}

TEST_F(MessageNumbers, DamagedCounterStartsAgainFromTheClockAndZeroIsSkipped) {
    struct Case {
        std::string bytes;
        std::uint32_t expected;
    };
    // A counter whose check word is not the complement of its number, or which is shorter than the
    // file size, is ignored, and the count starts again from the clock. Zero is never handed out,
    // so a counter that would wrap to 0 gives 1 instead.
    const Case cases[] = {
        {std::string("\x10\x00\x00\x00\xEF\xFF\xFF\xFF", 8), 0x11},           // intact
        {std::string("\x10\x00\x00\x00\x00\x00\x00\x00", 8), 1481500800u},    // check word wrong
        {std::string("\x10\x00\x00", 3), 1481500800u},                        // cut short
        {std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 8), 1},              // wraps past 0
    };
    for (const auto& c : cases) {
        // Each case overwrites the counter left by the one before it.
        testsupport::WriteFile(dir_ / "MVYX.CZS", c.bytes);
        std::uint32_t n = 0;
        ASSERT_TRUE(DrawMessageNumber(dir_.path().string(), n));
        EXPECT_EQ(n, c.expected);
    }
}

TEST_F(MessageNumbers, NoCounterWithoutAWritableDirectory) {
    std::uint32_t n = 7;
    // An empty directory, a missing one, or a counter path that is itself a directory makes the
    // draw fail and leaves the output untouched.
    EXPECT_FALSE(DrawMessageNumber("", n));
    EXPECT_FALSE(DrawMessageNumber((dir_ / "missing").string(), n));
    std::filesystem::create_directory(dir_ / "MVYX.CZS");
    EXPECT_FALSE(DrawMessageNumber(dir_.path().string(), n));
    EXPECT_EQ(n, 7u);
}

// Every draw of several processes and threads at once gets a number of its own.
TEST_F(MessageNumbers, UniqueAcrossProcessesAndThreads) {
    // Three processes of three threads each draw 100 numbers: 900 draws in all, sharing one
    // counter file.
    constexpr int kProcesses = 3, kThreads = 3, kDraws = 100;
    const std::string office = dir_.path().string();
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // A child shares no memory with the parent, so each child writes its numbers to a file of
        // its own for the parent to read.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<std::uint32_t> got[kThreads];
            std::vector<std::thread> threads;
            bool ok = true;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kDraws; ++i) {
                        std::uint32_t n = 0;
                        if (!DrawMessageNumber(office, n)) ok = false;
                        got[t].push_back(n);
                    }
                });
            for (auto& th : threads) th.join();
            std::ofstream out(dir_ / ("drawn" + std::to_string(p)));
            for (const auto& g : got)
                for (std::uint32_t n : g) out << n << '\n';
            out.close();
            // _exit ends the child without running the parent's test teardown or static
            // destructors. Its code reports whether every draw and the file write succeeded.
            _exit(ok && out ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // The parent waits for every child before reading their files, so each file is complete.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::set<std::uint32_t> all;
    std::size_t count = 0;
    for (int p = 0; p < kProcesses; ++p) {
        std::ifstream in(dir_ / ("drawn" + std::to_string(p)));
        for (std::uint32_t n; in >> n; ++count) all.insert(n);
    }
    EXPECT_EQ(count, std::size_t{kProcesses * kThreads * kDraws});
    // Equal sizes mean no number was drawn twice.
    EXPECT_EQ(all.size(), count);
    // The counter holds the highest, and the numbers are the run from the first without a gap.
    const std::string counter = Counter();
    const common::RecordView v(common::AsBytes(counter));
    EXPECT_EQ(v.U32(0), *all.rbegin());
    EXPECT_EQ(*all.rbegin() - *all.begin() + 1, count);
}

}  // namespace
