/*
 * Tests the bindery lookups of the core against a simulated NetWare server: reading an object's
 * flag and identification property, and checking a user against a name filter. Each test starts
 * and ends with a reset network. Lookups answer only after wmAttachNetWare names a known server.
 */
#include <gtest/gtest.h>

#include <string>

#include "outside/wmcore/bindery.h"
#include "outside/wmcore/bindery_info.h"
#include "outside/wmcore/network.h"

namespace {

using namespace wmcore;

class BinderyInfo : public ::testing::Test {
protected:
    void SetUp() override {
        ResetNetwork();
        // The server is stored under an upper-case key, yet the attaches below use "fs1" and "FS1"
        // and both find it.
        auto& server = Network().netWareServers["FS1"];
        server.binderyUsers = {{"NOVAK", 0x30}, {"SVOBODOVA", 0x10}, {"GUEST", 0x40}};
        // The second full name is longer than a bindery property, so the read below gets it cut to
        // kBinderyPropertySize bytes. The guest has no full name, so its value reads as empty.
        server.fullNames = {{"NOVAK", "Jan Novák"}, {"SVOBODOVA", std::string(60, 'S')}};
        server.objectFlags = {{"GUEST", 1}};
    }
    void TearDown() override { ResetNetwork(); }
};

TEST_F(BinderyInfo, NothingWithoutAnAttachedServer) {
    std::uint8_t flag = 9;
    std::string value = "x";
    // Without an attached server the call fails and leaves both outputs as they were.
    EXPECT_EQ(wmReadBinderyProperty("NOVAK", kBinderyUser, flag, value), kNoSuchObject);
    EXPECT_EQ(flag, 9);
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(wmCheckBinderyUser("NOVAK", ""));
}

TEST_F(BinderyInfo, FlagAndIdentification) {
    ASSERT_EQ(wmAttachNetWare("fs1"), 0);
    std::uint8_t flag = 9;
    std::string value;
    ASSERT_EQ(wmReadBinderyProperty("novak", kBinderyUser, flag, value), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(value, "Jan Novák");
    ASSERT_EQ(wmReadBinderyProperty("SVOBODOVA", kBinderyAnyType, flag, value), 0);
    EXPECT_EQ(value, std::string(kBinderyPropertySize, 'S'));
    ASSERT_EQ(wmReadBinderyProperty("GUEST", kBinderyUser, flag, value), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(value, "");
    EXPECT_EQ(wmReadBinderyProperty("GUEST", 4, flag, value), kNoSuchObject);
    EXPECT_EQ(wmReadBinderyProperty("NIKDO", kBinderyUser, flag, value), kNoSuchObject);
}

TEST_F(BinderyInfo, UserFilter) {
    ASSERT_EQ(wmAttachNetWare("FS1"), 0);
    struct Case {
        const char* user;
        const char* filter;
        bool passes;
    };
    // The filter is tried against the login name and the full name, with * and ? as wildcards, and
    // plain text that starts either name also passes. An empty filter passes any existing user but
    // not an unknown one.
    for (const Case& c : {Case{"NOVAK", "", true}, Case{"novak", "no", true}, Case{"NOVAK", "jan", true},
                          Case{"NOVAK", "*NOVÁK", true}, Case{"NOVAK", "SVO", false},
                          Case{"SVOBODOVA", "?VOB*", true}, Case{"GUEST", "G?EST", true},
                          Case{"NIKDO", "", false}}) {
        EXPECT_EQ(wmCheckBinderyUser(c.user, c.filter), c.passes) << c.user << " / " << c.filter;
    }
}

}  // namespace
