/*
 * Starts the engine with SMTP, POP3 and SOCKS servers on loopback and checks log lines and
 * RunState flags. It also checks the call sequence recorded by mailxfer::control, connecting to
 * the servers as a client with real sockets. TakenPort and FreePort get port numbers from the
 * system. Later tests call the Configure functions directly to reconfigure running servers, and
 * check the helpers that build flags, parameter lists and address texts.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ip_utils.h"
#include "start_fixture.h"

namespace enginetest {
namespace {

using ::testing::HasSubstr;

// A listening socket on a free loopback port; the port stays taken while the object lives.
class TakenPort {
public:
    // Binding port 0 lets the system pick a free loopback port, which getsockname reads back; the
    // socket keeps that port taken until Release.
    TakenPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~TakenPort() { Release(); }
    // Resetting fd_ to -1 lets Release run before the destructor without closing twice.
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The port is released when p goes out of scope, so the returned number was just free.
int FreePort() {
    TakenPort p;
    return p.port();
}

class InternetServers : public EngineTest {
protected:
    engine::TServerSettings MailSettings() {
        engine::TServerSettings s = QuietSettings();
        s.SMTPServiceState = s.POP3ServiceState = engine::kServiceOn;
        s.SMTPServerIP = s.POP3ServerIP = engine::MakeIP(127, 0, 0, 1);
        return s;
    }
};

TEST_F(InternetServers, SMTPServerAnswersARealConnection) {
    MakeOffice();
    engine::TServerSettings s = MailSettings();
    s.SMTPServerOn = engine::kOn;
    // A free port lets the library bind a real socket, whose number BoundPort reports.
    s.SMTPPort = FreePort();
    WriteSettings(s);
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    EXPECT_TRUE(Logged("SMTP: SMTP server zapojen."));
    EXPECT_TRUE(engine::RunState().SMTPServerRunning);
    EXPECT_EQ(mailxfer::control::BoundPort(mailxfer::Server::kSMTP), s.SMTPPort);

    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(s.SMTPPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    // The notification of the connection reaches the handler, which hands the connection back to the
    // library; the library answers and reports it.
    auto refused = [this] {
        for (const auto& line : LogTexts()) {
            if (line.rfind("SMTP: ", 0) == 0 && line.find("odmítnuto") != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(PumpUntil(refused));
    EXPECT_THAT(messages_, ::testing::Contains(engine::kMsgSMTP));
    bool accepted = false;
    for (const auto& call : mailxfer::control::Calls()) accepted |= call.rfind("AcceptSMTPConnection(", 0) == 0;
    EXPECT_TRUE(accepted);

    char buffer[256] = {};
    pollfd in{client, POLLIN, 0};
    // Waits up to 5 seconds for the reply, whose first four bytes should be the 421 code and a
    // space.
    ASSERT_GT(::poll(&in, 1, 5000), 0);
    ssize_t n = ::recv(client, buffer, sizeof buffer - 1, 0);
    ::close(client);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, 4), "421 ");
}

TEST_F(InternetServers, SocksServerReportsItsClientsToTheLog) {
    MakeOffice();
    engine::TServerSettings s = MailSettings();
    s.SocksServerOn = engine::kOn;
    s.ProxyServiceState = engine::kServiceOn;
    s.SocksPort = static_cast<std::uint16_t>(FreePort());
    WriteSettings(s);
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    EXPECT_TRUE(Logged("SOCKS: SOCKS server zapojen."));
    EXPECT_TRUE(engine::RunState().SocksRunning);

    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(s.SocksPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A SOCKS version 5 greeting offering one method, 0 (no authentication), after which the
    // server reports the request.
    const unsigned char hello[] = {5, 1, 0};
    ASSERT_EQ(::send(client, hello, sizeof hello, 0), 3);
    auto reported = [this] {
        for (const auto& line : LogTexts()) {
            if (line.rfind("SOCKS: Požadavek od ", 0) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(PumpUntil(reported));
    ::close(client);
    engine::EngineDone();
    EXPECT_FALSE(circuitgw::control::Running());
}

TEST_F(InternetServers, TakenPortsAreLoggedAndTheServersStayStopped) {
    MakeOffice();
    // Both ports are held by listeners, so the servers cannot bind them.
    TakenPort smtp, pop3;
    engine::TServerSettings s = MailSettings();
    s.SMTPServerOn = s.POP3ServerOn = engine::kOn;
    s.SMTPPort = smtp.port();
    s.POP3Port = pop3.port();
    WriteSettings(s);
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    EXPECT_TRUE(Logged("SMTP: Chyba při inicializaci SMTP portu - port je již obsazen?"));
    EXPECT_TRUE(Logged("POP3: Chyba při inicializaci POP3 portu - port je již obsazen?"));
    EXPECT_FALSE(engine::RunState().SMTPServerRunning);
    EXPECT_FALSE(engine::RunState().POP3ServerRunning);

    // Once the port is free, a reconfiguration starts the server.
    pop3.Release();
    engine::ConfigurePOP3Server(true, false, engine::MakeIP(127, 0, 0, 1), false, s.POP3Port);
    EXPECT_TRUE(Logged("POP3: POP3 server zapojen na IP adrese 127.0.0.1:" + std::to_string(s.POP3Port) + "."));
    EXPECT_TRUE(engine::RunState().POP3ServerRunning);
}

TEST_F(InternetServers, NoOfficeDomainAndNoLibrary) {
    MakeOffice();
    engine::TServerSettings s = MailSettings();
    WriteSettings(s);
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    // The next StartSMTPServer reports no office domain, which is logged in place of a start line.
    mailxfer::control::SetNextResult("StartSMTPServer", mailxfer::kServerNoDomain);
    engine::ConfigureSMTPServer(true, false, 0, false, 0, engine::SendingParamsFromSettings(s), false);
    EXPECT_TRUE(Logged("SMTP služba nemůže být spuštěna - není konfigurována doména úřadu."));

    // With mail transfer marked as stopped, an SSL POP3 change only produces a notice that it
    // applies at the next start.
    engine::RunState().MailTransferRunning = false;
    engine::ConfigureSSLPOP3Server(true, false, 0, false, 995);
    EXPECT_THAT(ui_.transcript, ::testing::Contains(
        "Informace: Změněné údaje pro SSL POP3 server začnou platit až při příštím spuštění programu."));
}

TEST_F(InternetServers, RunningServerIsReconfiguredWithoutAStop) {
    MakeOffice();
    engine::TServerSettings s = MailSettings();
    s.SMTPServerOn = engine::kOn;
    s.SMTPPort = 0;
    s.UseIPFilterForRelay = 1;
    WriteSettings(s);
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    // ClearCalls leaves only this reconfiguration's calls: sending parameters, start, then the
    // relay IP filter, because UseIPFilterForRelay is 1.
    mailxfer::control::ClearCalls();
    engine::ConfigureSMTPServer(true, false, s.SMTPServerIP, false, 0, engine::SendingParamsFromSettings(s), true);
    std::vector<std::string> names;
    for (const auto& call : mailxfer::control::Calls()) names.push_back(call.substr(0, call.find('(')));
    EXPECT_THAT(names, ::testing::ElementsAre("SMTPSendingParams", "StartSMTPServer", "SetRelayIPFilter"));
    int lines = 0;
    // The running server is restarted without a stop, so the start line appears only once, from
    // Init.
    for (const auto& line : LogTexts()) lines += line == "SMTP: SMTP server zapojen.";
    EXPECT_EQ(lines, 1);

    engine::ConfigureSMTPServer(false, false, 0, false, 0, engine::SendingParamsFromSettings(s), false);
    EXPECT_TRUE(Logged("SMTP: SMTP server deaktivován."));
    EXPECT_FALSE(mailxfer::control::Running(mailxfer::Server::kSMTP));
}

TEST_F(InternetServers, POP3StartLinesByPortAndAddress) {
    MakeOffice();
    WriteSettings(MailSettings());
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    // Port 110 with all interfaces and with one address (the port itself is not bound here: the server is
    // asked to start and the result decides the line).
    mailxfer::control::SetNextResult("POP3Start", 0);
    engine::ConfigurePOP3Server(true, false, 0, false, 110);
    EXPECT_TRUE(Logged("POP3: POP3 server zapojen."));
    mailxfer::control::SetNextResult("POP3Start", 0);
    engine::ConfigurePOP3Server(true, true, engine::MakeIP(10, 1, 2, 3), false, 110);
    EXPECT_TRUE(Logged("POP3: POP3 server deaktivován."));
    EXPECT_TRUE(Logged("POP3: POP3 server zapojen na IP adrese 10.1.2.3."));
}

TEST(RunAndWait, WaitsForTheProgramAndReportsAStartFailure) {
    int exitCode = -1;
    // Returns 0 when the program ran and stores its exit code, and 2 when the program cannot be
    // started.
    EXPECT_EQ(engine::RunAndWait("/bin/sh -c \"exit 3\"", "/", &exitCode), 0);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(engine::RunAndWait("/nonexistent/tool.exe req", "/", &exitCode), 2);
}

TEST(FlagWords, ProxyWordsFollowTheState) {
    ResetEverything();
    auto& s = engine::Engine().Settings;
    s.ProxyLogEnabled = engine::kOn;
    s.NSLogEnabled = engine::kOff;
    s.WWWLogEnabled = engine::kOff;
    s.RemoteLoginMode = 2;
    s.NoDialForDNS = engine::kOn;
    engine::RunState().Online = false;
    engine::RunState().NoDialOnDemand = true;
    // Both the socks and name-server words carry 0x10000 and 0x40 in this state. ResetEverything
    // at the end keeps these settings out of later tests.
    EXPECT_EQ(engine::GetSocksFlags(), 0x10000u | 4 | 8 | 0x40);
    EXPECT_EQ(engine::GetNSFlags(), 0x10000u | 0x40);
    EXPECT_EQ(engine::GetProxyFlags(), (0x80u | 8 | 0x40 | 0x10000) + 3 * 4096 + 3 * 16384);
    ResetEverything();
}

TEST(SMTPExtraParams, ListItemsAndFlags) {
    ResetEverything();
    auto& s = engine::Engine().Settings;
    engine::RunState().ConnectAttempts = 0;
    s.VerifyRelayByPOP3 = 0;
    // Items are NUL-separated and end with a double NUL. With no connect attempts, only the
    // timeout item remains, and verification off gives -1: 28 characters plus 2 NULs makes 30.
    EXPECT_EQ(engine::BuildSMTPExtraParams(s), std::string("VERIFYRELAYBYPOP3_TIMEOUT=-1\0\0", 30));
    engine::RunState().ConnectAttempts = 3;
    s.VerifyRelayByPOP3 = 1;
    s.VerifyRelayByPOP3Minutes = 0;
    // With 3 attempts, the list is 18+1+30+2 = 51 bytes. Zero minutes is replaced by 120 in the
    // settings and sent as 7200, that is 120 × 60.
    EXPECT_EQ(engine::BuildSMTPExtraParams(s),
              std::string("CONNECT_ATTEMPTS=3\0VERIFYRELAYBYPOP3_TIMEOUT=7200\0\0", 51));
    EXPECT_EQ(s.VerifyRelayByPOP3Minutes, 120);

    s.SMTPOptions = 0x4;
    s.SMTPServiceState = engine::kServiceOff;
    engine::RunState().DebugOptions = ":R";
    // SMTPOptions 0x4 stays in the flags, joined by two further bits in this state.
    EXPECT_EQ(engine::GetSMTPFlags(), 0x4u | 0x10 | 0x200);
    // Address texts end with a NUL, hence the lengths 15 and 12; address 0 is written as 0.0.0.0.
    EXPECT_EQ(engine::ServerAddressText(engine::MakeIP(192, 168, 1, 2), 25), std::string("192.168.1.2:25\0", 15));
    EXPECT_EQ(engine::ServerAddressText(0, 110), std::string("0.0.0.0:110\0", 12));
    ResetEverything();
}

}  // namespace
}  // namespace enginetest
