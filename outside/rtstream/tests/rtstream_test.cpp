/*
 * Tests the proxy against real local sockets, with the fixture resetting the library and sending
 * posts to a recorder before and after each test.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "outside/rtstream/rtstream.h"
#include "outside/support/testing/posted_recorder.h"
#include "outside/support/testing/test_sockets.h"

namespace rtstream {
namespace {

class RtStreamTest : public ::testing::Test, protected outside::testing::PostedRecorder {
protected:
    void SetUp() override {
        ResetLibrary();
        SetPostMessage(Recorder());
    }
    void TearDown() override {
        ResetLibrary();
        SetPostMessage(nullptr);
    }
};

TEST_F(RtStreamTest, ClientGets503AndIsLogged) {
    // Port 0 lets the kernel choose; the flags lack kFlagOffline, so the first client produces
    // only a kind-0 post.
    ASSERT_EQ(RAProxyStart(0, 0, 0, 0x10000, 0x55, 1133), 0);
    int fd = testsockets::Connect(control::BoundPort());
    ASSERT_GE(fd, 0);
    testsockets::Send(fd, "OPTIONS rtsp://x/ RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    std::string reply = testsockets::ReadAll(fd);
    ::close(fd);
    EXPECT_EQ(reply.rfind("RTSP/1.0 503 ", 0), 0u);
    ASSERT_TRUE(WaitPosted(1));
    EXPECT_EQ(posted_[0].window, 0x55u);
    EXPECT_EQ(posted_[0].msg, 1133u);
    EXPECT_EQ(posted_[0].kind, 0u);
    // One connection and no users give 1; since activity is cleared, the second call gives 0. The
    // new flag word turns on offline mode for the next client.
    EXPECT_EQ(RAProxyParams(0, 0x10000 | kFlagOffline), 1);
    EXPECT_EQ(RAProxyParams(0, 0x10000 | kFlagOffline), 0);

    // Offline: the attempt also asks for a connection.
    fd = testsockets::Connect(control::BoundPort());
    ::close(fd);
    // Offline with dial on demand allowed, the second client adds a kind-1 post carrying the peer
    // address, then a kind-0 post, making three in all.
    ASSERT_TRUE(WaitPosted(3));
    EXPECT_EQ(posted_[1].kind, 1u);
    EXPECT_EQ(posted_[1].text, "127.0.0.1");
}

TEST_F(RtStreamTest, TakenPortGivesTheSocketError) {
    testsockets::Occupier other;
    EXPECT_EQ(RAProxyStart(0, other.port, 0, 0, 1, 1133), kErrorAddressInUse);
    EXPECT_FALSE(control::Running());
    ASSERT_EQ(RAProxyStart(0, 0, 0, 0, 1, 1133), 0);
    std::uint16_t port = control::BoundPort();
    RAProxyStop();
    EXPECT_LT(testsockets::Connect(port), 0);
    EXPECT_EQ(control::Calls().back(), "RAProxyStop()");
}

}  // namespace
}  // namespace rtstream
