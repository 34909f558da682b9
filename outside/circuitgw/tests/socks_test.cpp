/*
 * Tests the SOCKS endpoint over loopback sockets. Each test resets the library and routes posts to
 * the recorder, then checks replies, log lines, activity, byte counters and recorded calls.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "outside/circuitgw/socks.h"
#include "outside/support/testing/posted_recorder.h"
#include "outside/support/testing/test_sockets.h"

namespace circuitgw {
namespace {

class SocksTest : public ::testing::Test, protected outside::testing::PostedRecorder {
protected:
    void SetUp() override {
        ResetLibrary();
        // ResetLibrary leaves the post function in place, so the recorder is installed after it
        // and removed in TearDown.
        SetPostMessage(Recorder());
    }
    void TearDown() override {
        ResetLibrary();
        SetPostMessage(nullptr);
    }
};

TEST_F(SocksTest, RefusesEachVersionInItsOwnWords) {
    SetSocksPort(0, 0);
    std::uint8_t entry[46] = {};
    // 0x10004 has kFlagLog but not kFlagOffline, so only the two refusal lines are expected.
    ASSERT_NE(StartSocksServer(entry, 1, 7, 1125, 0x10004), 0);
    std::uint16_t port = control::BoundPort();
    ASSERT_NE(port, 0);

    int fd = testsockets::Connect(port);
    testsockets::Send(fd, std::string("\x04\x01\x00\x50\x7f\x00\x00\x01\x00", 9));
    // The SOCKS 4 request is 9 bytes and its refusal 8; the SOCKS 5 request is 3 and its refusal
    // 2, which are the counters checked below.
    EXPECT_EQ(testsockets::ReadAll(fd), std::string("\0\x5B\0\0\0\0\0\0", 8));
    ::close(fd);
    fd = testsockets::Connect(port);
    testsockets::Send(fd, std::string("\x05\x01\x00", 3));
    EXPECT_EQ(testsockets::ReadAll(fd), "\x05\xFF");
    ::close(fd);

    WaitPosted(2);
    auto posted = Posts();
    ASSERT_EQ(posted.size(), 2u);  // online: no dial request
    EXPECT_EQ(posted[0].msg, 1125u);
    EXPECT_EQ(posted[0].kind, 0u);
    EXPECT_NE(posted[0].text.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(SetSocksFlags(0x10004), 2);  // two clients since the start
    EXPECT_EQ(SetSocksFlags(0x10004), 0);

    std::array<std::uint8_t, kSocksInfoSize> info{};
    EXPECT_EQ(GetSocksInfo(info), 0);  // size field not set
    // Each count is below 256, so only the low bytes are checked.
    info[0] = 40;
    ASSERT_NE(GetSocksInfo(info), 0);
    EXPECT_EQ(info[4], 9);   // SOCKS 4 received
    EXPECT_EQ(info[8], 8);   // SOCKS 4 sent
    EXPECT_EQ(info[16], 3);  // SOCKS 5 received
    EXPECT_EQ(info[20], 2);  // SOCKS 5 sent

    StopSocksServer();
    EXPECT_LT(testsockets::Connect(port), 0);
}

TEST_F(SocksTest, OfflineClientAsksForDialUnlessForbidden) {
    SetSocksPort(0, 0);
    ASSERT_NE(StartSocksServer({}, 0, 7, 1125, kFlagOffline), 0);
    // Closing without sending leaves the version at 0, so there is no reply, but being offline
    // still posts the dial request before the refusal.
    int fd = testsockets::Connect(control::BoundPort());
    ::close(fd);
    WaitPosted(2);
    auto posted = Posts();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 1u);
    EXPECT_EQ(posted[0].text, "127.0.0.1");
    EXPECT_EQ(posted[1].kind, 0u);

    // Flags are read per client, so the next one posts only its refusal, making three posts in
    // all.
    SetSocksFlags(kFlagOffline | kFlagNoDialOnDemand);
    fd = testsockets::Connect(control::BoundPort());
    ::close(fd);
    WaitPosted(3);
    posted = Posts();
    EXPECT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2].kind, 0u);
}

TEST_F(SocksTest, PortInUseFailsTheStart) {
    testsockets::Occupier other;
    SetSocksPort(other.port, 0);
    EXPECT_EQ(StartSocksServer({}, 0, 7, 1125, 0), 0);
    EXPECT_FALSE(control::Running());
    control::SetNextResult("StartSocksServer", 1);
    EXPECT_EQ(StartSocksServer({}, 0, 7, 1125, 0), 1);
    auto calls = control::Calls();
    // Calls are recorded before the forced result is taken, so both starts appear after
    // SetSocksPort.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetSocksPort(" + std::to_string(other.port) + ",0)");
    EXPECT_EQ(calls[1], "StartSocksServer(0,7,1125,0)");
}

}  // namespace
}  // namespace circuitgw
