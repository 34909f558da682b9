/*
 * Tests the LDAP endpoint over loopback, using an INI file in a temporary directory named through
 * the mail-transfer library. That library's state is reset around each test along with this one.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/testsupport/temp_root.h"
#include "outside/dirsrv/dirsrv.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/state.h"
#include "outside/support/testing/posted_recorder.h"
#include "outside/support/testing/test_sockets.h"

namespace dirsrv {
namespace {

class LdapTest : public ::testing::Test, protected outside::testing::PostedRecorder {
protected:
    void SetUp() override {
        ResetLibrary();
        mailxfer::ResetLibrary();
        SetPostMessage(Recorder());
    }
    void TearDown() override {
        ResetLibrary();
        mailxfer::ResetLibrary();
        SetPostMessage(nullptr);
    }
    testsupport::TempDir dir_;
};

// The DN, the password and the ending empty item, each followed by NUL.
const std::string kCredentials = std::string("cn=admin,o=firma") + '\0' + "tajne" + '\0' + '\0';

TEST_F(LdapTest, ListensOnTheConfiguredPortAndDisconnectsClients) {
    std::uint16_t port = testsockets::FreePort();
    // The section and key use different letter case from the names the code reads.
    testsupport::WriteFile(dir_ / "circuitgw.ini", "[LDAP]\r\nPort=" + std::to_string(port) + "\r\nip=*\r\n");
    mailxfer::SetININame((dir_ / "circuitgw.ini").string());

    ASSERT_EQ(SetLDAP(9, kCredentials), 0);
    EXPECT_EQ(control::AdminDN(), "cn=admin,o=firma");
    EXPECT_EQ(control::AdminPassword(), "tajne");
    ASSERT_EQ(UpLDAP(9, kCredentials), 0);
    EXPECT_EQ(control::BoundPort(), port);
    ASSERT_TRUE(WaitPosted(1));
    EXPECT_EQ(posted_[0].msg, 1129u);
    EXPECT_EQ(posted_[0].kind, 6u);

    int fd = testsockets::Connect(port);
    ASSERT_GE(fd, 0);
    ::shutdown(fd, SHUT_WR);  // no request: the server answers at once
    std::string reply = testsockets::ReadAll(fd);
    ::close(fd);
    // 38 is the 16-byte head plus the 22 characters of the OID.
    ASSERT_EQ(reply.size(), 38u);
    EXPECT_EQ(reply.substr(0, 2), "\x30\x24");
    EXPECT_EQ(reply.substr(16), "1.3.6.1.4.1.1466.20036");
    ASSERT_TRUE(WaitPosted(2));
    EXPECT_NE(posted_[1].text.find("127.0.0.1"), std::string::npos);

    // The password stays out of the call list.
    for (const auto& c : control::Calls()) EXPECT_EQ(c.find("tajne"), std::string::npos) << c;
}

TEST_F(LdapTest, PortZeroIsOffAndTakenPortFails) {
    // portx must not be read as port, so port stays 0 and the server stays off.
    testsupport::WriteFile(dir_ / "circuitgw.ini", "[ldap]\r\nport=0\r\nportx=1389\r\n");
    mailxfer::SetININame((dir_ / "circuitgw.ini").string());
    EXPECT_EQ(UpLDAP(9, kCredentials), 0);
    EXPECT_FALSE(control::Running());

    testsockets::Occupier other;
    control::SetPortOverride(other.port);
    // The override replaces port 0 with a taken port; bind fails with EADDRINUSE, which is
    // returned as 10048.
    EXPECT_EQ(UpLDAP(9, kCredentials), 10048);
    EXPECT_FALSE(control::Running());
}

}  // namespace
}  // namespace dirsrv
