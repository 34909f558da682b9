#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "outside/circuitgw/socks.h"
#include "outside/support/testing/test_sockets.h"

namespace circuitgw {
namespace {

struct Posted {
    std::uint32_t msg;
    std::uintptr_t kind;
    std::string text;
};

class SocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibrary();
        SetPostMessage([this](WindowHandle, std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
            std::lock_guard lock(mu_);
            posted_.push_back({m, w, reinterpret_cast<const char*>(l)});
            cv_.notify_all();
            return true;
        });
    }
    void TearDown() override {
        ResetLibrary();
        SetPostMessage(nullptr);
    }
    std::vector<Posted> WaitPosted(std::size_t n) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return posted_.size() >= n; });
        return {posted_.begin(), posted_.end()};
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Posted> posted_;
};

TEST_F(SocksTest, RefusesEachVersionInItsOwnWords) {
    SetSocksPort(0, 0);
    std::uint8_t entry[46] = {};
    ASSERT_NE(StartSocksServer(entry, 1, 7, 1125, 0x10004), 0);
    std::uint16_t port = control::BoundPort();
    ASSERT_NE(port, 0);

    int fd = testsockets::Connect(port);
    testsockets::Send(fd, std::string("\x04\x01\x00\x50\x7f\x00\x00\x01\x00", 9));
    EXPECT_EQ(testsockets::ReadAll(fd), std::string("\0\x5B\0\0\0\0\0\0", 8));
    ::close(fd);
    fd = testsockets::Connect(port);
    testsockets::Send(fd, std::string("\x05\x01\x00", 3));
    EXPECT_EQ(testsockets::ReadAll(fd), "\x05\xFF");
    ::close(fd);

    auto posted = WaitPosted(2);
    ASSERT_EQ(posted.size(), 2u);  // online: no dial request
    EXPECT_EQ(posted[0].msg, 1125u);
    EXPECT_EQ(posted[0].kind, 0u);
    EXPECT_NE(posted[0].text.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(SetSocksFlags(0x10004), 2);  // two clients since the start
    EXPECT_EQ(SetSocksFlags(0x10004), 0);

    std::array<std::uint8_t, kSocksInfoSize> info{};
    EXPECT_EQ(GetSocksInfo(info), 0);  // size field not set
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
    int fd = testsockets::Connect(control::BoundPort());
    ::close(fd);
    auto posted = WaitPosted(2);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 1u);
    EXPECT_EQ(posted[0].text, "127.0.0.1");
    EXPECT_EQ(posted[1].kind, 0u);

    SetSocksFlags(kFlagOffline | kFlagNoDialOnDemand);
    fd = testsockets::Connect(control::BoundPort());
    ::close(fd);
    posted = WaitPosted(3);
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
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetSocksPort(" + std::to_string(other.port) + ",0)");
    EXPECT_EQ(calls[1], "StartSocksServer(0,7,1125,0)");
}

}  // namespace
}  // namespace circuitgw
