#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "outside/rtstream/rtstream.h"
#include "outside/support/testing/test_sockets.h"

namespace rtstream {
namespace {

class RtStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibrary();
        SetPostMessage([this](WindowHandle w, std::uint32_t m, std::uintptr_t k, std::intptr_t l) {
            std::lock_guard lock(mu_);
            posted_.push_back({w, m, k, reinterpret_cast<const char*>(l)});
            cv_.notify_all();
            return true;
        });
    }
    void TearDown() override {
        ResetLibrary();
        SetPostMessage(nullptr);
    }
    bool WaitPosted(std::size_t n) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return posted_.size() >= n; });
    }
    struct Posted {
        WindowHandle window;
        std::uint32_t msg;
        std::uintptr_t kind;
        std::string text;
    };
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Posted> posted_;
};

TEST_F(RtStreamTest, ClientGets503AndIsLogged) {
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
    EXPECT_EQ(RAProxyParams(0, 0x10000 | kFlagOffline), 1);
    EXPECT_EQ(RAProxyParams(0, 0x10000 | kFlagOffline), 0);

    // Offline: the attempt also asks for a connection.
    fd = testsockets::Connect(control::BoundPort());
    ::close(fd);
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
