/*
 * Tests the bindery user search and the post-office clock against a simulated NetWare network.
 * Each test starts from a reset network and an empty trace file on drive C, which LoadDebugLog
 * must find so that search results are traced. A search record starts at kScanStart and is fed
 * back to FindFirstObject, which advances it by one match per call until it answers kNoSuchObject.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/clock.h"
#include "common/datetime.h"

#include "common/testsupport/temp_root.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/session.h"
#include "store/binding.h"
#include "store/bindery_users.h"
#include "store/dates.h"
#include "store/debug_log.h"

namespace {

class BinderyUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        wmcore::ResetNetwork();
        testsupport::WriteFile(root / "drives" / "c" / "ZERORUR.ERR", "");
        store::LoadDebugLog();
    }
    void TearDown() override {
        // Frees what the last match left in the search record, so no state passes to the next
        // test.
        store::ReleaseBinderySearch(search);
        wmcore::ResetNetwork();
    }
    static wmcore::TBinderySearch Start() {
        wmcore::TBinderySearch s{};
        s.objectId = wmcore::kScanStart;
        return s;
    }
    void ScriptServer() {
        auto& server = wmcore::Network().netWareServers["FS1"];
        // The object ids run opposite to the names' order, so ordering by id shows in the scan;
        // SVOBODOVA's 90-character full name exceeds the 80-character cut and ADMIN has no full
        // name.
        server.binderyUsers = {{"NOVAK", 0x30}, {"SVOBODOVA", 0x10}, {"ADMIN", 0x20}};
        server.fullNames = {{"NOVAK", "Jan Novák"}, {"SVOBODOVA", std::string(90, 'S')}};
        // The lower-case name attaches to the server stored as FS1.
        ASSERT_EQ(wmcore::wmAttachNetWare("fs1"), 0);
    }
    testsupport::TempRoot root;
    wmcore::TBinderySearch search = Start();
};

TEST_F(BinderyUsersTest, AbsentNetWareFindsNothing) {
    EXPECT_EQ(store::FindFirstObject("*", wmcore::kBinderyUser, search), wmcore::kNoSuchObject);
    EXPECT_EQ(search.fullName, nullptr);
    EXPECT_NE(testsupport::ReadFile(root / "drives" / "c" / "ZERORUR.ERR").find(" FindFirstObject: Result: 252\r\n"),
              std::string::npos);
}

TEST_F(BinderyUsersTest, UsersInObjectOrderWithTheirDisplayTexts) {
    ScriptServer();
    std::vector<std::string> shown;
    while (store::FindFirstObject("*", wmcore::kBinderyUser, search) == 0) shown.push_back(store::BinderyUserDisplayText(search));
    // Full name cut to 80 characters; a user without a full name shows its object name alone.
    ASSERT_EQ(shown.size(), 3u);
    // Ids 0x10, 0x20 and 0x30 give SVOBODOVA, ADMIN and NOVAK in that order.
    EXPECT_EQ(shown[0], std::string(80, 'S') + " (SVOBODOVA)");
    EXPECT_EQ(shown[1], "ADMIN");
    EXPECT_EQ(shown[2], "Jan Novák (NOVAK)");
    EXPECT_NE(testsupport::ReadFile(root / "drives" / "c" / "ZERORUR.ERR").find(" FindFirstObject: Result: 0\r\n"),
              std::string::npos);
}

TEST_F(BinderyUsersTest, MaskAndTypeSelect) {
    ScriptServer();
    // The mask matches regardless of case: n?v* fits NOVAK only, and a second call with the same
    // record finds nothing more.
    ASSERT_EQ(store::FindFirstObject("n?v*", wmcore::kBinderyUser, search), 0);
    EXPECT_EQ(search.objectId, 0x30u);
    EXPECT_EQ(store::BinderyUserDisplayText(search), "Jan Novák (NOVAK)");
    EXPECT_EQ(store::FindFirstObject("n?v*", wmcore::kBinderyUser, search), wmcore::kNoSuchObject);

    // Other object types carry no full name (and this bindery holds users only).
    wmcore::TBinderySearch other = Start();
    EXPECT_EQ(store::FindFirstObject("*", 4, other), wmcore::kNoSuchObject);
    ASSERT_EQ(store::FindFirstObject("ADMIN", wmcore::kBinderyAnyType, other), 0);
    EXPECT_EQ(other.fullName, nullptr);
}

// A NET office keeps the time of its server; other offices, and a NET office without an attached
// server, keep this computer's.
TEST_F(BinderyUsersTest, PostOfficeTimeOfTheNetWareServer) {
    common::SetClock(std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 31, 23, 30, 0})));
    const std::uint8_t type = wmcore::wmGetMailType();
    wmcore::SetMailType(0);
    // Without an attached server, mail type 0 shows the fake clock; once the server is attached
    // and an hour ahead, 23:30 on 31.12.26 becomes 00:30 on 01.01.27; mail type 1 goes back to the
    // local clock.
    EXPECT_EQ(store::FileDateToStr(store::GetPostOfficeTime()), "31.12.26 23:30");
    ScriptServer();
    wmcore::Network().netWareServers["FS1"].clockAheadSeconds = 3600;
    EXPECT_EQ(store::FileDateToStr(store::GetPostOfficeTime()), "01.01.27 00:30");
    wmcore::SetMailType(1);
    EXPECT_EQ(store::FileDateToStr(store::GetPostOfficeTime()), "31.12.26 23:30");
    // Restores the mail type and the real clock for later tests.
    wmcore::SetMailType(type);
    common::SetClock(nullptr);
}

}  // namespace
