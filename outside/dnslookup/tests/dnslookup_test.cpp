/*
 * Drives the name server end to end over a UDP socket while the fixture's recorder captures its
 * posted notices, and checks the black-list line parser against accepted and rejected lines. Each
 * test starts and ends from a reset library, so no server or setting carries over from one test to
 * the next.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "outside/dnslookup/dnslookup.h"
#include "outside/support/testing/posted_recorder.h"
#include "outside/support/testing/test_sockets.h"

namespace dnslookup {
namespace {

class NameServerTest : public ::testing::Test, protected outside::testing::PostedRecorder {
protected:
    void SetUp() override {
        // Reset before the recorder is installed, so no earlier server is running and every notice
        // from here on is captured.
        ResetLibrary();
        SetPostMessage(Recorder());
    }
    void TearDown() override {
        ResetLibrary();
        // Cleared after the reset, so nothing posted later reaches this fixture's recorder.
        SetPostMessage(nullptr);
    }
};

// A query for www.firma.cz, type A, with the id 0x1234.
std::string Query() {
    return std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) + "\x03www\x05" "firma\x02" "cz" +
           std::string("\x00\x00\x01\x00\x01", 5);
}

TEST_F(NameServerTest, QueriesAreAnsweredServerFailure) {
    // The client connects to control::BoundPort(), so port 0 leaves the choice of port to the
    // server's bind.
    control::SetPort(0);
    ASSERT_EQ(StartNameServer(3, 1127, 0x10000 | kFlagOffline), 0);
    int fd = testsockets::Connect(control::BoundPort(), SOCK_DGRAM);
    ASSERT_GE(fd, 0);
    std::string q = Query();
    testsockets::Send(fd, q);
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ::close(fd);
    // The reply is exactly as long as the query: the 12-byte header plus the same question, with
    // no answer records.
    ASSERT_EQ(n, static_cast<ssize_t>(q.size()));
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x12);
    EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x34);
    EXPECT_TRUE(buf[2] & 0x80);                  // a response
    EXPECT_EQ(buf[3] & 0x0F, 2);                  // SERVFAIL
    EXPECT_EQ(std::string(buf + 12, q.size() - 12), q.substr(12));  // the question repeated

    // Two notices are expected: the client's dial request, and one naming the queried host that
    // carries 1127 as its msg.
    ASSERT_TRUE(WaitPosted(2));
    EXPECT_EQ(posted_[0].kind, 1u);  // offline: a dial request from the client
    EXPECT_EQ(posted_[0].text, "127.0.0.1");
    EXPECT_EQ(posted_[1].msg, 1127u);
    EXPECT_EQ(posted_[1].kind, 0u);
    EXPECT_NE(posted_[1].text.find("www.firma.cz"), std::string::npos);
    EXPECT_EQ(SetNameServerFlags(0x10000), 1);
    EXPECT_EQ(SetNameServerFlags(0x10000), 0);
    StopNameServer();
    EXPECT_FALSE(control::Running());
}

TEST_F(NameServerTest, TakenPortFailsTheStart) {
    // Another datagram socket already holds the port, so the server's bind fails and no run is
    // left behind.
    testsockets::Occupier other(SOCK_DGRAM);
    control::SetPort(other.port);
    EXPECT_EQ(StartNameServer(3, 1127, 0), 10048);
    EXPECT_FALSE(control::Running());
}

TEST(BlackListEntryTest, Forms) {
    struct Case {
        const char* line;
        int ok;
        std::uint32_t address, mask;
    } cases[] = {
        {"10.0.0.0 255.0.0.0 *.example.com", 1, 0x0000000A, 0x000000FF},
        {"  192.168.1.5\t255.255.255.255   www.x.cz/a b", 1, 0x0501A8C0, 0xFFFFFFFF},
        {"www.example.com", 0, 0, 0},
        {"10.0.0.0 255.0.0.0", 0, 0, 0},
        {"10.0.0 255.0.0.0 x", 0, 0, 0},
        {"", 0, 0, 0},
    };
    ASSERT_EQ(ParseBlackListEntryByOrdinal(5), &ParseBlackListEntry);
    EXPECT_EQ(ParseBlackListEntryByOrdinal(4), nullptr);
    for (const auto& c : cases) {
        // Seeded with 7, so an accepted line that never writes the outputs fails the comparison.
        std::uint32_t a = 7, m = 7;
        EXPECT_EQ(ParseBlackListEntry(c.line, a, m), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(a, c.address) << c.line;
            EXPECT_EQ(m, c.mask) << c.line;
        }
    }
}

}  // namespace
}  // namespace dnslookup
