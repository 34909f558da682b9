/*
 * Runs the four mail servers on real loopback sockets. Each test opens an office whose folder
 * holds a readable mvyx.emi, sets a domain, starts servers on port 0 so the system picks a free
 * port, and connects a test client. It then checks the notes posted to the office window, the
 * refusal sent when the engine accepts, and the control queries. One test sends the posts through
 * a real, pumped window instead of the collector.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/testsupport/temp_root.h"
#include "compat/win/window.h"
#include "notifications.h"
#include "outside/mailxfer/mailxfer.h"
#include "outside/support/testing/test_sockets.h"

namespace mailxfer {
namespace {

// Only compared against posted notes: the collector intercepts posting, so no real window is
// needed.
constexpr WindowHandle kWindow = 0x4711;

using testsockets::Connect;
using testsockets::Occupier;
using testsockets::ReadAll;

class ServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibrary();
        testsupport::WriteFile(office_ / "mvyx.emi", "office");
        // Opening fails without a readable mvyx.emi, which is why it is written first.
        ASSERT_EQ(OpenMailOffice(office_.path().string() + "/", kWindow, 1, 1124), kOfficeOk);
        // The SMTP starts need an office domain; NoDomainOrBadAddress clears it again.
        control::SetOfficeDomain("firma.cz");
    }
    void TearDown() override { ResetLibrary(); }

    testsupport::TempRoot root_;
    testsupport::TempDir office_;
};

TEST_F(ServersTest, SmtpConnectionIsAnnouncedThenRefusedWith421) {
    testing::Notifications notes;
    // The address is accepted with a trailing NUL, as a caller's C buffer would pass it.
    ASSERT_EQ(StartSMTPServer({}, std::string("127.0.0.1:0") + '\0', -1), kServerOk);
    std::uint16_t port = control::BoundPort(Server::kSMTP);
    ASSERT_NE(port, 0);

    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    // The announcement comes first: kind 1 in wParam and the connection's value in lParam. The
    // connection then waits until it is accepted.
    auto note = notes.Next();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->window, kWindow);
    EXPECT_EQ(note->msg, 1124u);
    EXPECT_EQ(note->wParam, 1u);
    EXPECT_EQ(control::WaitingConnections(Server::kSMTP), 1u);

    // The engine takes the connection over with the value it was given.
    AcceptSMTPConnection(static_cast<std::uint16_t>(note->lParam & 0xFFFF));
    std::string reply = ReadAll(fd);
    ::close(fd);
    EXPECT_EQ(reply.substr(0, 4), "421 ");
    EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
    // The log note uses the same message with kind 0, and its text names the client's address.
    auto log = notes.Next();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->msg, 1124u);
    EXPECT_EQ(log->wParam, 0u);
    EXPECT_NE(log->text.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(control::WaitingConnections(Server::kSMTP), 0u);

    // An unknown value changes nothing.
    AcceptSMTPConnection(9999);
    // Pending instead of Next, so the test does not wait for a note that must not arrive.
    EXPECT_EQ(notes.Pending(), 0u);
}

TEST_F(ServersTest, Pop3ConnectionGetsErrOnItsOwnMessage) {
    testing::Notifications notes;
    ASSERT_EQ(POP3Start("127.0.0.1:0"), kServerOk);
    int fd = Connect(control::BoundPort(Server::kPOP3));
    ASSERT_GE(fd, 0);
    auto note = notes.Next();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->msg, 1126u);
    EXPECT_EQ(note->wParam, 1u);
    // An SMTP accept with a POP3 value must leave the connection waiting, so the POP3 accept that
    // follows still finds it.
    AcceptSMTPConnection(static_cast<std::uint16_t>(note->lParam));  // wrong protocol: not taken
    POP3AcceptConnection(static_cast<std::uint16_t>(note->lParam));
    std::string reply = ReadAll(fd);
    ::close(fd);
    EXPECT_EQ(reply.substr(0, 5), "-ERR ");
    auto log = notes.Next();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->msg, 1126u);
    EXPECT_EQ(log->wParam, 0u);
}

TEST_F(ServersTest, PortInUseGivesThree) {
    Occupier other;
    std::string address = "127.0.0.1:" + std::to_string(other.port);
    // Occupier holds the port, so all four starts return 3 and nothing is left running.
    EXPECT_EQ(StartSMTPServer({}, address, -1), kServerPortInUse);
    EXPECT_EQ(SSLSMTPStart({}, address, -1), kServerPortInUse);
    EXPECT_EQ(POP3Start(address), kServerPortInUse);
    EXPECT_EQ(SSLPOP3Start(address), kServerPortInUse);
    EXPECT_FALSE(control::Running(Server::kSMTP));

    // Two of our own servers cannot share a port either.
    ASSERT_EQ(POP3Start("127.0.0.1:0"), kServerOk);
    std::string taken = "127.0.0.1:" + std::to_string(control::BoundPort(Server::kPOP3));
    EXPECT_EQ(SSLPOP3Start(taken), kServerPortInUse);
    EXPECT_EQ(StartSMTPServer({}, taken, -1), kServerPortInUse);
}

TEST_F(ServersTest, RestartOnSameAddressKeepsSocketAndStopClosesIt) {
    ASSERT_EQ(StartSMTPServer({}, "127.0.0.1:0", -1), kServerOk);
    std::uint16_t port = control::BoundPort(Server::kSMTP);
    std::string address = "127.0.0.1:" + std::to_string(port);
    SendingParams p;
    p.SmartHost = "relay.firma.cz";
    p.UseSmartHost = -1;
    // Same address as the running server, so only the parameters change: the port stays and
    // LastSendingParams returns the new values.
    EXPECT_EQ(StartSMTPServer(p, address, -1), kServerOk);
    EXPECT_EQ(control::BoundPort(Server::kSMTP), port);
    EXPECT_EQ(control::LastSendingParams(), p);

    StopSMTPServer();
    EXPECT_FALSE(control::Running(Server::kSMTP));
    EXPECT_LT(Connect(port), 0);
    // The port is free again for anyone.
    EXPECT_EQ(POP3Start(address), kServerOk);
}

TEST_F(ServersTest, NoDomainOrBadAddress) {
    control::SetOfficeDomain("");
    // The SMTP starts return 1 with an empty domain. POP3 needs no domain, and it reports an
    // unparsable address as 3, the same code as a taken port.
    EXPECT_EQ(StartSMTPServer({}, "127.0.0.1:0", -1), kServerNoDomain);
    EXPECT_EQ(SSLSMTPStart({}, "127.0.0.1:0", -1), kServerNoDomain);
    EXPECT_EQ(POP3Start("not an address"), kServerPortInUse);
}

TEST_F(ServersTest, StopRequestStopsServersAndSetsDone) {
    ASSERT_EQ(StartSMTPServer({}, "127.0.0.1:0", -1), kServerOk);
    // While stops are held, the request stops the servers at once but leaves Done at 0 until
    // FinishMailTransferStop. Without the hold, Done is set before the request returns.
    control::HoldMailTransferStop(true);
    MailTransferStop stop;
    RequestMailTransferStop(stop);
    EXPECT_FALSE(control::Running(Server::kSMTP));
    EXPECT_EQ(stop.Done.load(), 0);
    control::FinishMailTransferStop();
    EXPECT_NE(stop.Done.load(), 0);

    control::HoldMailTransferStop(false);
    MailTransferStop second;
    RequestMailTransferStop(second);
    EXPECT_NE(second.Done.load(), 0);
}

TEST_F(ServersTest, ParametersAreKept) {
    // Items are NUL-separated and an empty item ends the list, hence the two final NULs.
    std::string list = std::string("CONNECT_ATTEMPTS=3") + '\0' + "VERIFYRELAYBYPOP3_TIMEOUT=-1" + '\0' + '\0';
    SMTPSetParams2(0x212, list);
    EXPECT_EQ(control::SMTPFlags(), 0x212u);
    auto extra = control::SMTPExtraParams();
    EXPECT_EQ(extra.size(), 2u);
    EXPECT_EQ(extra["CONNECT_ATTEMPTS"], "3");
    EXPECT_EQ(extra["VERIFYRELAYBYPOP3_TIMEOUT"], "-1");
    // Two 46-byte entries make 92 bytes, kept as given along with the count.
    std::vector<std::uint8_t> filter(92, 7);
    SetRelayIPFilter(filter, 2);
    EXPECT_EQ(control::RelayIPFilterCount(), 2);
    EXPECT_EQ(control::RelayIPFilter().size(), 92u);
}

TEST_F(ServersTest, NotificationsArePostedToTheOfficeWindow) {
    struct Got {
        win::WPARAM kind;
        win::LPARAM value;
        std::string text;
    };
    std::vector<Got> got;
    // Posts to a real window are queued and only reach the callback when the pump below dispatches
    // them.
    win::HWND window = win::CreateWindow("TForm1", "MailVyx Messaging Server",
                                         [&](win::HWND, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                             if (m == 1124) got.push_back({w, l, w == 0 ? reinterpret_cast<const char*>(l) : ""});
                                             return 0;
                                         });
    ASSERT_NE(window, 0u);
    // Reopening the office with this window sends the notifications to it instead of kWindow.
    ASSERT_EQ(OpenMailOffice(office_.path().string(), window, 1, 1124), kOfficeOk);
    ASSERT_EQ(StartSMTPServer({}, "127.0.0.1:0", -1), kServerOk);
    // Dispatches until n notes have arrived or 20 seconds pass with no message, so a lost post
    // fails the size check instead of hanging.
    auto pump = [&](std::size_t n) {
        while (got.size() < n && win::WaitMessage(std::chrono::seconds(20))) {
            win::MSG msg;
            while (win::PeekMessage(&msg)) win::DispatchMessage(&msg);
        }
    };
    int fd = Connect(control::BoundPort(Server::kSMTP));
    pump(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1u);
    AcceptSMTPConnection(static_cast<std::uint16_t>(got[0].value));
    EXPECT_EQ(ReadAll(fd).substr(0, 4), "421 ");
    ::close(fd);
    pump(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, 0u);
    EXPECT_NE(got[1].text.find("odmítnuto"), std::string::npos);
    StopSMTPServer();
    win::DestroyWindow(window);
}

// Without mvyx.emi, opening fails and leaves no office and no name. Once the file exists, the name
// defaults to the folder's own name until SetOfficeName overrides it.
TEST(OfficeTest, OpenNeedsReadableOfficeFile) {
    ResetLibrary();
    testsupport::TempDir dir;
    EXPECT_EQ(OpenMailOffice(dir.path().string() + "/", 1, 1, 1124), kOfficeUnreadable);
    EXPECT_FALSE(OfficeOpen());
    EXPECT_EQ(GetOfficeName(), "");
    testsupport::WriteFile(dir / "mvyx.emi", "x");
    EXPECT_EQ(OpenMailOffice(dir.path().string() + "/", 1, 1, 1124), kOfficeOk);
    EXPECT_EQ(GetOfficeName(), dir.path().filename().string());
    control::SetOfficeName("Kancelář");
    EXPECT_EQ(GetOfficeName(), "Kancelář");
    // A forced result applies to the next open only; the recorded calls start with the first open
    // after the reset.
    control::SetNextResult("OpenMailOffice", kOfficeSocketsFailed);
    EXPECT_EQ(OpenMailOffice(dir.path().string(), 1, 1, 1124), kOfficeSocketsFailed);
    auto calls = control::Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].rfind("OpenMailOffice(", 0), 0u);
    ResetLibrary();
}

}  // namespace
}  // namespace mailxfer
