/*
 * Tests the web gateway end to end: each test writes an INI file, starts the server through the
 * library's entry points and talks to it over real loopback sockets. A fixture callback stands in
 * for the administration pages and records every call it gets, and a recorder captures the posted
 * log messages. Tests then check the HTTP replies, the recorded calls, the log kinds and the
 * control state. SetUp and TearDown reset both libraries, so no server, setting or callback
 * carries over between tests.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/testsupport/temp_root.h"
#include "outside/mailxfer/admin.h"
#include "outside/mailxfer/state.h"
#include "outside/webgate/webgate.h"
#include "outside/support/testing/posted_recorder.h"
#include "outside/support/testing/test_sockets.h"

namespace webgate {
namespace {

// Bits 12-13 hold the login mode plus one: 1 * 4096 gives mode 0, with no login.
constexpr std::uint32_t kFlagsFree = 0x80 | 0x10000 | (1 * 4096 + 3 * 16384);   // login mode 0
// 3 * 4096 gives login mode 2, so the Digest login is required.
constexpr std::uint32_t kFlagsAdmin = 0x80 | 0x10000 | (3 * 4096 + 3 * 16384);  // login mode 2

// Builds the callback's response block: a 32-bit little-endian byte count, then the page. A 5-byte
// page gives 05 00 00 00 and then the five bytes. The count is of UTF-8 bytes, not characters.
std::vector<std::uint8_t> Block(const std::string& page) {
    std::vector<std::uint8_t> b(4);
    auto n = static_cast<std::uint32_t>(page.size());
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    b.insert(b.end(), page.begin(), page.end());
    return b;
}

// One recorded callback invocation: the environment strings in order (the URL path first), the
// form if one was sent, and the length passed with it.
struct Call {
    std::vector<std::string> env;
    std::optional<std::string> form;
    std::uint32_t length = 0;
};

class WebGateTest : public ::testing::Test, protected outside::testing::PostedRecorder {
protected:
    void SetUp() override {
        ResetLibrary();
        mailxfer::ResetLibrary();
        SetPostMessage(Recorder());
        // Splits the environment block at each NUL and stops at the empty string that ends it. It
        // copies the form using the given length and checks the spare NUL that must follow it. It
        // appends the call under the lock and always answers with the same page.
        SetAdminCallBack([this](std::string_view env, const char* form, std::uint32_t length)
                             -> std::optional<std::vector<std::uint8_t>> {
            Call c;
            std::size_t pos = 0;
            while (pos < env.size()) {
                std::size_t end = env.find('\0', pos);
                if (end == pos) break;
                c.env.emplace_back(env.substr(pos, end - pos));
                pos = end + 1;
            }
            if (form) {
                c.form = std::string(form, length);
                EXPECT_EQ(form[length], '\0');
            }
            c.length = length;
            std::lock_guard lock(mu_);
            calls_.push_back(c);
            return Block("<HTML>Služby</HTML>");
        });
    }
    // Resets again and unhooks the recorder, so a server left running cannot post into a finished
    // fixture.
    void TearDown() override {
        ResetLibrary();
        mailxfer::ResetLibrary();
        SetPostMessage(nullptr);
    }
    // Rewrites the INI file and names it to the mail-transfer library. The server reads it when
    // StartWebSoft runs, so a change takes effect only on the next start.
    void Configure(const std::string& ini) {
        testsupport::WriteFile(dir_ / "circuitgw.ini", ini);
        mailxfer::SetININame((dir_ / "circuitgw.ini").string());
    }
    // Registers an empty access list and the default message, starts the server and returns the
    // port actually bound. With Port=0 the system picks a free port.
    std::uint16_t Start(std::uint32_t flags = kFlagsFree) {
        EXPECT_TRUE(ConfigWebSoft({}, 0, 1129, flags));
        EXPECT_EQ(StartWebSoft(0x77, ""), 0);
        return control::BoundPort();
    }
    // Sends one raw request and reads until the server closes the connection. Returns an empty
    // string when the connection is refused.
    std::string Get(std::uint16_t port, const std::string& request) {
        int fd = testsockets::Connect(port);
        if (fd < 0) return {};
        testsockets::Send(fd, request);
        std::string reply = testsockets::ReadAll(fd);
        ::close(fd);
        return reply;
    }
    std::vector<Call> calls_;
    testsupport::TempDir dir_;
};

TEST_F(WebGateTest, AdminRequestsReachTheCallback) {
    Configure("[wwwserver0]\r\nPort=0\r\nwww=0\r\n");
    std::uint16_t port = Start();
    ASSERT_NE(port, 0);

    // A GET has no form, so the callback must get a null form pointer.
    std::string reply = Get(port, "GET /admin/servc HTTP/1.1\r\nHost: x\r\nUser-Agent: Mozilla/5.0\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(reply.find("Content-Type: text/html; charset=windows-1250\r\n"), std::string::npos);
    EXPECT_NE(reply.find("Cache-Control: no-cache\r\n"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "<HTML>Služby</HTML>");

    std::string form = "SessionID=00000001&Button=OK";
    reply = Get(port, "POST /admin/smtp1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(form.size()) +
                          "\r\n\r\n" + form);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u);

    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].env[0], "/admin/servc");
    EXPECT_NE(std::find(calls_[0].env.begin(), calls_[0].env.end(), "HTTP_USER_AGENT=Mozilla/5.0"), calls_[0].env.end());
    EXPECT_NE(std::find(calls_[0].env.begin(), calls_[0].env.end(), "REMOTE_ADDR=127.0.0.1"), calls_[0].env.end());
    // With login mode 0, REMOTE_USER is present but empty.
    EXPECT_NE(std::find(calls_[0].env.begin(), calls_[0].env.end(), "REMOTE_USER="), calls_[0].env.end());
    EXPECT_FALSE(calls_[0].form);
    EXPECT_EQ(calls_[1].form, form);
    EXPECT_EQ(calls_[1].length, form.size());

    auto posts = Posts();
    int accessLines = 0;
    // Each request, GET or POST, must produce exactly one W3C access line.
    for (const auto& p : posts) accessLines += p.kind == kKindW3CAccess;
    EXPECT_EQ(accessLines, 2);

    std::array<std::uint8_t, kZizOzizSize> info{};
    // The first field must hold the record size, or GetZizOzizInfo refuses to fill the record; the
    // last test checks that case.
    info[0] = 36;
    ASSERT_NE(GetZizOzizInfo(info), 0);
    EXPECT_EQ(info[20], 2);  // pages sent
    // Only checked as a non-zero 16-bit little-endian value.
    EXPECT_GT(info[16] | (info[17] << 8), 0);
}

TEST_F(WebGateTest, RemoteControlOffAndIpFilterKeepOut) {
    Configure("[wwwserver0]\r\nPort=0\r\nwww=1\r\n[main]\r\nremotecontrol=0\r\n");
    std::uint16_t port = Start();
    // With remotecontrol=0 the administration is refused before the callback runs, and the refusal
    // still produces a WWW log line.
    EXPECT_EQ(Get(port, "GET /admin/servc HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 403 ", 0), 0u);
    EXPECT_TRUE(calls_.empty());
    bool logged = false;
    for (const auto& p : Posts()) logged = logged || (p.kind == kKindWWW && p.text.find("/admin/servc") != std::string::npos);
    EXPECT_TRUE(logged);

    // Restarts on the port already bound, so the listening socket is kept rather than reopened.
    Configure("[wwwserver0]\r\nPort=" + std::to_string(port) + "\r\nwww=1\r\n[main]\r\nremotecontrol=1\r\n");
    ASSERT_EQ(StartWebSoft(0x77, ""), 0);
    EXPECT_EQ(control::BoundPort(), port);  // same address: the socket stays
    std::vector<std::uint8_t> deny(46, 0);
    deny[0] = 1;
    deny[20] = 127;
    deny[24] = 255;  // 127.0.0.0/8, deny
    ConfigWebRight(deny, 1);
    EXPECT_EQ(Get(port, "GET /admin/servc HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 403 ", 0), 0u);
    // Setting the first byte to 0 turns the same entry into an allow, and the request then gets
    // through.
    deny[0] = 0;  // allow
    ConfigWebRight(deny, 1);
    EXPECT_EQ(Get(port, "GET /admin/servc HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 ", 0), 0u);
}

// Returns the quoted value of name="..." in a header. For `nonce="ab"` the start is 0 + 5 + 2 = 7,
// the closing quote is at 9, and the result is "ab". Returns empty when the name is absent.
std::string Field(const std::string& header, const std::string& name) {
    auto p = header.find(name + "=\"");
    if (p == std::string::npos) return {};
    p += name.size() + 2;
    return header.substr(p, header.find('"', p) - p);
}

TEST_F(WebGateTest, AdministratorsLogInWithDigest) {
    Configure("[wwwserver0]\r\nPort=0\r\n");
    // The stored credential is the user name followed by MD5 of "user:MAIN:password", the Digest
    // HA1 value.
    mailxfer::SetAdmin("spravce:" + mailxfer::MD5Digest("spravce:MAIN:heslo"));
    std::uint16_t port = Start(kFlagsAdmin);

    std::string challenge = Get(port, "GET /admin/servc HTTP/1.1\r\n\r\n");
    ASSERT_EQ(challenge.rfind("HTTP/1.1 401 ", 0), 0u);
    ASSERT_NE(challenge.find("WWW-Authenticate: Digest realm=\"MAIN\""), std::string::npos);
    std::string nonce = Field(challenge, "nonce");
    ASSERT_FALSE(nonce.empty());

    // Computes the Digest response with qop=auth: MD5(HA1:nonce:nc:cnonce:auth:HA2), where HA2
    // hashes the method and URI. A wrong password or an unknown user changes HA1, so the server's
    // hash no longer matches.
    auto answer = [&](const std::string& user, const std::string& password) {
        std::string ha1 = mailxfer::MD5Digest(user + ":MAIN:" + password);
        std::string ha2 = mailxfer::MD5Digest("GET:/admin/servc");
        std::string response = mailxfer::MD5Digest(ha1 + ":" + nonce + ":00000001:abc:auth:" + ha2);
        return "GET /admin/servc HTTP/1.1\r\nAuthorization: Digest username=\"" + user +
               "\", realm=\"MAIN\", nonce=\"" + nonce + "\", uri=\"/admin/servc\", qop=auth, nc=00000001, "
               "cnonce=\"abc\", response=\"" + response + "\"\r\n\r\n";
    };
    EXPECT_EQ(Get(port, answer("spravce", "spatne")).rfind("HTTP/1.1 401 ", 0), 0u);
    EXPECT_EQ(Get(port, answer("jiny", "heslo")).rfind("HTTP/1.1 401 ", 0), 0u);
    EXPECT_EQ(Get(port, answer("spravce", "heslo")).rfind("HTTP/1.1 200 ", 0), 0u);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_NE(std::find(calls_[0].env.begin(), calls_[0].env.end(), "REMOTE_USER=spravce"), calls_[0].env.end());

    // A nonce the server never gave is refused.
    nonce = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(Get(port, answer("spravce", "heslo")).rfind("HTTP/1.1 401 ", 0), 0u);
}

TEST_F(WebGateTest, PagesOutsideTheAdministration) {
    testsupport::WriteFile(dir_ / "www" / "index.html", "<p>Vítejte</p>");
    testsupport::WriteFile(dir_ / "tajne.txt", "tajné");
    Configure("[wwwserver0]\r\nPort=0\r\nwww=0\r\nSendDir=" + (dir_ / "www").string() + "\r\n");
    std::uint16_t port = Start();
    // With www=0, pages outside /admin are answered 503 rather than looked up.
    EXPECT_EQ(Get(port, "GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 503 ", 0), 0u);

    Configure("[wwwserver0]\r\nPort=" + std::to_string(port) + "\r\nwww=1\r\nSendDir=" + (dir_ / "www").string() + "\r\n");
    ASSERT_EQ(StartWebSoft(0x77, ""), 0);
    std::string reply = Get(port, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "<p>Vítejte</p>");
    // A path that climbs above SendDir is rejected as a bad request, even though the file exists
    // beside that folder.
    EXPECT_EQ(Get(port, "GET /../tajne.txt HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(Get(port, "GET /nic.html HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_EQ(Get(port, "garbage\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(Get(port, "DELETE / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 405 ", 0), 0u);

    StopWebSoft();
    // Stopping closes the listening socket, so a new connection is refused.
    EXPECT_LT(testsockets::Connect(port), 0);
}

TEST_F(WebGateTest, TheCallbackMayRestartTheServer) {
    Configure("[wwwserver0]\r\nPort=0\r\n");
    std::uint16_t first = Start();
    std::uint16_t second = testsockets::FreePort();
    // The callback reconfigures and restarts the server from inside a request. The reply on the
    // old connection must still be delivered, and the old port must be closed afterwards.
    SetAdminCallBack([&](std::string_view, const char*, std::uint32_t) -> std::optional<std::vector<std::uint8_t>> {
        // Saving the settings from a page moves the server to another port.
        Configure("[wwwserver0]\r\nPort=" + std::to_string(second) + "\r\n");
        EXPECT_EQ(StartWebSoft(0x77, ""), 0);
        return Block("<HTML>Uloženo</HTML>");
    });
    std::string reply = Get(first, "GET /admin/www HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "<HTML>Uloženo</HTML>");
    EXPECT_EQ(control::BoundPort(), second);
    EXPECT_LT(testsockets::Connect(first), 0);
    EXPECT_EQ(Get(second, "GET /admin/www HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(WebGateTest, AdministrationPicturesAreFilesBesideTheTemplates) {
    // The length argument keeps the embedded NULs, so the test also checks that binary bodies are
    // sent byte for byte.
    std::string picture("GIF89a\0\x01\x02\0end", 13);
    testsupport::WriteFile(dir_ / "admin" / "img" / "SEMAFOR1.GIF", picture);
    control::SetAdminDirectory(dir_ / "admin");
    Configure("[wwwserver0]\r\nPort=0\r\n");
    std::uint16_t port = Start();
    // The request is in lower case while the file name is upper case; the lookup must still find
    // the file.
    std::string reply = Get(port, "GET /admin/img/semafor1.gif HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_NE(reply.find("Content-Type: image/gif\r\n"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), picture);
    EXPECT_EQ(Get(port, "GET /admin/img/nic.gif HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404 ", 0), 0u);
    // Administration pictures are served from disk, so they never reach the callback.
    EXPECT_TRUE(calls_.empty());

    Configure("[wwwserver0]\r\nPort=" + std::to_string(port) + "\r\nwww=1\r\n[main]\r\nremotecontrol=0\r\n");
    ASSERT_EQ(StartWebSoft(0x77, ""), 0);
    // Pictures fall under the same remotecontrol guard as the pages.
    EXPECT_EQ(Get(port, "GET /admin/img/semafor1.gif HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 403 ", 0), 0u);
}

TEST_F(WebGateTest, TakenPortAndNothingToServe) {
    testsockets::Occupier other;
    Configure("[wwwserver0]\r\nPort=" + std::to_string(other.port) + "\r\nwww=1\r\n");
    // A port held by another socket makes the start fail with the socket error number, and the
    // server is not left running.
    EXPECT_EQ(StartWebSoft(1, ""), 10048);
    EXPECT_FALSE(control::Running());
    Configure("[wwwserver0]\r\nwww=0\r\n[main]\r\nremotecontrol=0\r\n");
    // With both the WWW server and the remote control off, the start reports success but opens
    // nothing.
    EXPECT_EQ(StartWebSoft(1, ""), 0);
    EXPECT_FALSE(control::Running());
}

TEST_F(WebGateTest, SimulatedProxyAndDhcpKeepWhatTheyGet) {
    control::SetProxyUsers(3, 2, 1);
    // No WWW users are set, so the result is 0 * 1000 + 3.
    EXPECT_EQ(UsersWebSoft(), 3);
    EXPECT_EQ(FtpUsers(), 2);
    EXPECT_EQ(MapUsers(), 1);
    control::AddProxyActivity(4);
    // Consecutive calls return the recorded activity values, and each call stores the option word
    // it was given.
    EXPECT_EQ(CheckWebSoft(kFlagsFree), 10);
    EXPECT_EQ(CheckWebSoft(kFlagsFree), 6);
    EXPECT_EQ(control::Flags(), kFlagsFree);

    std::string block = std::string("192.168.1.10-192.168.1.50") + '\0' + '\0' + "3 router" + '\0' + '\0';
    std::vector<std::uint8_t> bytes(block.begin(), block.end());
    // The range list is 25 characters plus two NULs, so the options start at offset 27.
    std::span<const std::uint8_t> options(bytes.data() + 27, bytes.size() - 27);
    EXPECT_EQ(StartDHCP("192.168.1.1 ", options, bytes, 0), 0);
    auto dhcp = control::DhcpState();
    EXPECT_EQ(dhcp.address, "192.168.1.1 ");
    // Only the first NUL list of the block, up to its double NUL, is kept as the ranges.
    EXPECT_EQ(dhcp.ranges, std::string("192.168.1.10-192.168.1.50") + '\0' + '\0');
    EXPECT_EQ(dhcp.options, std::string("3 router") + '\0' + '\0');
    EXPECT_EQ(dhcp.starts, 1);
    std::array<std::uint8_t, kZizOzizSize> info{};
    EXPECT_EQ(GetZizOzizInfo(info), 0);  // size field not set
}

}  // namespace
}  // namespace webgate
