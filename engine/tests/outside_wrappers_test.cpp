/*
 * Checks the engine wrappers around outside code: address text conversion, where unparsable text
 * gives 0, and timestamp conversion. It also checks the proxy user counts, which come from one
 * webgate counter whose thousands are WWW users and whose remainder is added to the mapped users.
 */
#include "engine/outside_wrappers.h"

#include <gtest/gtest.h>

#include "engine/ip_utils.h"
#include "engine/text_utils.h"
#include "outside/webgate/webgate.h"

namespace engine {
namespace {

TEST(OutsideWrappers, AddressTextsTimeStampsAndUserCounts) {
    EXPECT_EQ(IPAddrToStr(MakeIP(192, 168, 0, 1)), "192.168.0.1");
    EXPECT_EQ(StrToIPAddr("10.1.2.3"), MakeIP(10, 1, 2, 3));
    EXPECT_EQ(StrToIPAddr("x"), 0u);
    // 86400 + 3661 seconds is one day plus 1 h 1 min 1 s after the epoch.
    EXPECT_EQ(TimeStampToDateTime(std::uint32_t{86400 + 3661}), common::EncodeDateTime({1970, 1, 2, 1, 1, 1}));
    EXPECT_EQ(TimeStampToDateTime(TimeStamp{0, 0, 0, 31, 2, 2026}), 0.0);  // no such day

    webgate::control::SetProxyUsers(3, 0, 2);
    EXPECT_EQ(GetHTTPProxyUserCount(), webgate::MapUsers() + webgate::UsersWebSoft() % 1000);
    EXPECT_EQ(GetWWWUserCount(), webgate::UsersWebSoft() / 1000);
    EXPECT_EQ(GetProxyUserCount(), GetWWWUserCount() + GetHTTPProxyUserCount());
    webgate::control::SetProxyUsers(0, 0, 0);
}

}  // namespace
}  // namespace engine
