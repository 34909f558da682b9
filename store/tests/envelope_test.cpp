/*
 * Runs store::PrepareEnvelopeForUser against an office fixture opened under a fake clock, and
 * checks the envelope bytes it fills. These are the sender name and id looked up in the account
 * list, the office, three DOS time stamps, and a message number taken from a counter file that
 * grows by one per call. SetUp installs the clock before it creates and opens the fixture, and
 * TearDown undoes both. Further cases cover an unknown sender, an Rm-type office, a fixed sender
 * in the core configuration record, tracing through the debug log, and a counter that cannot be
 * kept.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/envelope.h"
#include "outside/wmcore/message_numbers.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_lists.h"
#include "store/debug_log.h"
#include "store/emi_record.h"
#include "store/envelope.h"
#include "store/session_core.h"
#include "store/testsupport/office_fixture.h"
#include "store/utilities.h"

namespace fs = std::filesystem;
namespace env = wmcore::envelope;
namespace part = wmcore::participant;

namespace {

using Envelope = std::array<std::uint8_t, wmcore::kEnvelopeSize>;

class PrepareEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 2026-12-11 10:20:30 local time.
        clock_ = std::make_shared<common::FakeClock>(46367.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0);
        // The clock is installed globally before the fixture exists, so every time stamp the store
        // writes comes from it. Its integer part counts days and its fraction is the time of day:
        // 37230 s / 86400 ≈ 0.4309.
        common::SetClock(clock_);
        storetest::OfficeFixture::Reset();
        ASSERT_EQ(storetest::OfficeFixture::Create(base_), 0);
        // Each account entry is login name, hex id, full name; the sender checks below show that
        // the envelope takes the login name.
        ASSERT_TRUE(wmcore::WriteAccountList(base_.string(), {{"NOVAK", "00001A2B", "Jan Novák"},
                                                              {"ŠŤASTNÝ", "00000C0D", "Petr Šťastný"}}));
        // Opens the office as user id 0x1A2B, which is the first entry above; an ASSERT failing in
        // SetUp aborts the test body.
        ASSERT_EQ(storetest::OfficeFixture::Open(base_, 0x1A2B, "NOVAK"), 0);
    }
    void TearDown() override {
        storetest::OfficeFixture::Reset();
        common::SetClock(nullptr);
    }
    // Reads a length-prefixed string of at most max bytes at off and decodes it from CP852, so the
    // results compare with UTF-8 literals.
    static std::string Str(const Envelope& e, std::size_t off, std::size_t max) {
        return common::RecordView(e).ShortStr(off, max, common::CodePage::kCp852);
    }
    // Writes straight into the core configuration record. An empty id leaves no fixed sender; a
    // non-empty one is used for every envelope.
    void SetFixedSender(const std::string& id, const std::string& name) {
        common::RecordWriter w(std::span<std::uint8_t>(store::CoreConfig(), store::kEmiRecordSize));
        w.ShortStr(store::emi::kFixedSenderId, 8, id);
        w.ShortStr(store::emi::kConfiguredUserName, 30, name);
    }

    testsupport::TempRoot root_;
    // Initialised from root_, so it must stay declared after root_.
    fs::path base_ = root_ / "OFFICE";
    std::shared_ptr<common::FakeClock> clock_;
};

TEST_F(PrepareEnvelopeTest, SenderDateAndANewNumberForEveryEnvelope) {
    Envelope e;
    // Filling the buffer with 0xAA shows which bytes the preparation clears.
    e.fill(0xAA);
    // The lower-case id still finds the 00000C0D account, and the id is stored as given. Arguments
    // 1, 0 give kFlags2Mark1 here; 0, 1 below give kFlags2Mark2.
    ASSERT_EQ(store::PrepareEnvelopeForUser(e, "00000c0d", 1, 0), 0);
    const common::RecordView v(e);
    EXPECT_EQ(Str(e, env::kSender + part::kName, 30), "ŠŤASTNÝ");
    EXPECT_EQ(v.U8(env::kSender + part::kName + 1), 0xE6);  // "Š" in CP852
    EXPECT_EQ(Str(e, env::kSenderId, 8), "00000c0d");
    EXPECT_EQ(Str(e, env::kSender + part::kOffice, 8), "POSTA1");
    EXPECT_EQ(v.U8(env::kSenderKind), 'L');
    // 2026-12-11 10:20:30 in DOS form, in all three time stamps.
    const std::uint32_t dos = (46u << 25) | (12u << 21) | (11u << 16) | (10u << 11) | (20u << 5) | 15u;
    // DOS layout: years since 1980 from bit 25, month from bit 21, day from 16, hour from 11,
    // minute from 5, and half the seconds in the low five bits, so 30 s is stored as 15.
    EXPECT_EQ(v.U32(env::kDate), dos);
    EXPECT_EQ(v.U32(env::kDate2), dos);
    EXPECT_EQ(v.U32(env::kTimeStamp), dos);
    // The number comes from the counter, and the next call must get exactly one more.
    const std::uint32_t number = v.U32(env::kMessageNumber);
    EXPECT_NE(number, 0u);
    EXPECT_EQ(v.U32(env::kMimeIdHigh), number);
    EXPECT_EQ(v.U16(env::kFlags2), wmcore::kFlags2Mark1);
    // What the preparation does not set is cleared, whatever the caller's buffer held.
    EXPECT_EQ(v.U8(env::kAddressee), 0);
    EXPECT_EQ(v.U16(env::kFlags), 0);
    EXPECT_EQ(v.U8(env::kFixedSenderId), 0);
    EXPECT_EQ(v.U8(env::kCodingMode), 0);

    Envelope next{};
    ASSERT_EQ(store::PrepareEnvelopeForUser(next, "00001A2B", 0, 1), 0);
    const common::RecordView n(next);
    EXPECT_EQ(n.U32(env::kMessageNumber), number + 1);
    // The id text is 8 characters long and differs between the two envelopes, as their numbers
    // differ.
    EXPECT_EQ(store::GetMessageIdText(next).size(), 8u);
    EXPECT_NE(store::GetMessageIdText(next), store::GetMessageIdText(e));
    EXPECT_EQ(Str(next, env::kSender + part::kName, 30), "NOVAK");
    EXPECT_EQ(n.U16(env::kFlags2), wmcore::kFlags2Mark2);
}

TEST_F(PrepareEnvelopeTest, UnknownSenderKeepsItsIdWithoutAName) {
    Envelope e{};
    // An id longer than 8 characters is cut to 8; no account matches, so the name's length byte
    // stays 0.
    ASSERT_EQ(store::PrepareEnvelopeForUser(e, "0000FFFF-and-more", 0, 0), 0);
    EXPECT_EQ(Str(e, env::kSenderId, 8), "0000FFFF");
    EXPECT_EQ(common::RecordView(e).U8(env::kSender + part::kName), 0);
}

TEST_F(PrepareEnvelopeTest, RmOfficeNamesItsConfiguredUser) {
    // A configured name with an empty fixed id under the Rm mail type. User 00000001 gets that
    // name and no fixed sender id, while the known account 00001A2B then gets an empty name.
    SetFixedSender("", "OPERATOR");
    wmcore::SetMailType(wmcore::kMailRm);
    Envelope e{};
    ASSERT_EQ(store::PrepareEnvelopeForUser(e, "00000001", 0, 0), 0);
    EXPECT_EQ(Str(e, env::kSender + part::kName, 30), "OPERATOR");
    EXPECT_EQ(common::RecordView(e).U8(env::kFixedSenderId), 0);
    ASSERT_EQ(store::PrepareEnvelopeForUser(e, "00001A2B", 0, 0), 0);
    EXPECT_EQ(Str(e, env::kSender + part::kName, 30), "");
}

TEST_F(PrepareEnvelopeTest, FixedSenderWhateverUserIsGiven) {
    SetFixedSender("0000BEEF", "PODATELNA");
    // With a fixed id set, known and unknown users all get the same sender id and name, and
    // kFixedSenderId is filled.
    for (const char* user : {"00001A2B", "00000C0D", "0000FFFF"}) {
        Envelope e{};
        ASSERT_EQ(store::PrepareEnvelopeForUser(e, user, 0, 0), 0);
        EXPECT_EQ(Str(e, env::kSenderId, 8), "0000BEEF");
        EXPECT_EQ(Str(e, env::kSender + part::kName, 30), "PODATELNA");
        EXPECT_EQ(Str(e, env::kFixedSenderId, 8), "00000001");
    }
}

TEST_F(PrepareEnvelopeTest, TracedAroundTheCore) {
    // The debug log traces only if its file exists before loading, so an empty one is written at
    // the host path first.
    const fs::path trace = wmcore::HostPath(store::kDebugLogPath);
    fs::create_directories(trace.parent_path());
    testsupport::WriteFile(trace, "");
    store::LoadDebugLog();
    Envelope e{};
    ASSERT_EQ(store::PrepareEnvelopeForUser(e, "00001A2B", 0, 0), 0);
    // The log is unloaded before reading. The Ok line is searched from the call line onward, so it
    // must come after it.
    store::UnloadDebugLog();
    const std::string log = testsupport::ReadFile(trace);
    const auto call = log.find("Call wmPripravPruvodku");
    ASSERT_NE(call, std::string::npos);
    EXPECT_NE(log.find("wmPripravPruvodku Ok", call), std::string::npos);
}

TEST_F(PrepareEnvelopeTest, NoNumberNoEnvelope) {
    // No counter can be kept where its file name is taken by a folder.
    fs::create_directory(base_ / std::string(wmcore::kMessageNumberFile));
    Envelope e;
    e.fill(0xAA);
    // Failure returns 25, and the number and sender bytes read back as zero rather than 0xAA.
    EXPECT_EQ(store::PrepareEnvelopeForUser(e, "00001A2B", 0, 0), 25);
    EXPECT_EQ(common::RecordView(e).U32(env::kMessageNumber), 0u);
    EXPECT_EQ(common::RecordView(e).U8(env::kSender), 0);
}

}  // namespace
