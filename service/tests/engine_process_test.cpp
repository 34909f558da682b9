// The service loader with the real engine as a process: a demo office made by mkdemooffice on free
// ports, the loader in the foreground (-W9X) on it, a real SMTP client, and a stop by SIGTERM.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/codepage.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/process.h"

namespace {

namespace fs = std::filesystem;

// A port that was free a moment ago (the kernel's choice for port 0).
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Connects to the local port; -1 while nobody listens.
int Connect(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    return -1;
}

std::string ReadLine(int s) {
    std::string line;
    char c = 0;
    while (recv(s, &c, 1, 0) == 1) {
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

std::string EngineLog(const fs::path& dir) {
    std::string bytes;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("MX") && e.path().extension() == ".LOG")
            bytes += testsupport::ReadFile(e.path());
    return common::Cp1250ToUtf8(bytes);
}

TEST(EngineProcess, ForegroundRunAnswersSMTPAndStopsOnSigterm) {
    testsupport::TempRoot root;
    testsupport::TempDir dir;
    const int smtp = FreePort(), pop3 = FreePort(), www = FreePort();
    ASSERT_TRUE(smtp && pop3 && www);
    win::SpawnOptions options;
    options.extraEnv = {"MAILVYX_ROOT=" + root.path().string()};
    options.stdoutFile = dir / "mkdemooffice.txt";
    auto maker = win::Process::Spawn(DEMO_OFFICE_PROGRAM, {"C:\\PO", "--smtp", std::to_string(smtp), "--pop3",
                                                           std::to_string(pop3), "--www", std::to_string(www)},
                                     options);
    ASSERT_TRUE(maker.IsValid());
    ASSERT_EQ(maker.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    ASSERT_EQ(maker.ExitCode(), 0) << testsupport::ReadFile(dir / "mkdemooffice.txt");
    ASSERT_TRUE(fs::exists(root / "drives" / "c" / "PO" / "MVYX.EMI"));

    // A copy of the program, so that its log (beside it) is this test's own.
    const fs::path program = dir / "mxhubldr";
    fs::copy_file(LOADER_PROGRAM, program);
    options.stdoutFile = dir / "stdout.txt";
    auto child = win::Process::Spawn(program.string(), {"-W9X", "C:\\PO"}, options);
    ASSERT_TRUE(child.IsValid());

    int s = -1;
    while ((s = Connect(smtp)) < 0) {
        ASSERT_TRUE(child.IsRunning()) << EngineLog(dir.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The connection reaches the engine through the loader's window and is answered by the library.
    const std::string reply = ReadLine(s);
    close(s);
    EXPECT_TRUE(reply.starts_with("421 ")) << reply;

    ASSERT_TRUE(child.Signal(SIGTERM));
    ASSERT_EQ(child.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    EXPECT_EQ(child.ExitCode(), 0);

    const std::string log = EngineLog(dir.path());
    EXPECT_NE(log.find(" MailVyx MESSAGING SERVER v. 4.0 NT Service START ---\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" SMTP: SMTP server zapojen.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nStatistika:\r\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(" MailVyx MESSAGING SERVER v. 4.0 NT Service STOP ---\r\n\r\n")) << log;
}

}  // namespace
