// The server as a process of its own: started by activation over its socket, and over TCP.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "adminserver/registration.h"
#include "adminserver/server_main.h"
#include "adminserver/service_table.h"
#include "adminserver/typelib/admserver_client.h"
#include "common/testsupport/temp_root.h"
#include "compat/com/activation.h"
#include "compat/com/client.h"
#include "compat/com/tls.h"

extern char** environ;

using namespace admserver;
using namespace std::chrono_literals;

namespace {

pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {ADMSERVER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, ADMSERVER_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// The exit code, or -1 when the process did not end within the limit (it is then killed).
int WaitExit(pid_t pid, std::chrono::seconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The classes are registered by the program itself, as an installation does.
        ASSERT_EQ(WaitExit(Start({"/REGSERVER"})), 0);
        UseRegisteredLocalServers(std::shared_ptr<ClassesRoot>(SystemClassesRoot()));
    }
    void TearDown() override { com::SetLocalServerLookup(nullptr); }
    testsupport::TempRoot root_;
};

}  // namespace

TEST_F(RoundTrip, LocalServerStartsOnDemandAndEndsWithItsLastObject) {
    int32_t id = 0;
    pid_t pid = 0;
    {
        IMailVyxClient root = CreateMailVyx();
        ASSERT_TRUE(com::IsProxy(root.dispatch().get()));
        auto started = com::LastStartedServer();
        ASSERT_TRUE(started);
        pid = *started;
        id = root.get_OleServerID();
        // A second root object comes from the same running server.
        IMailVyxClient second = CreateMailVyx();
        EXPECT_EQ(second.get_OleServerID(), id);
        EXPECT_EQ(com::LastStartedServer(), started);

        // A second start of the server while this one serves ends at once.
        EXPECT_EQ(WaitExit(Start({"/AUTOMATION"})), 1);

        // A member not built yet fails as a call, not as the connection.
        try {
            root.get_Version();
            FAIL();
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.code(), com::E_NOTIMPL);
        }
        EXPECT_EQ(root.get_OleServerID(), id);
    }
    // Both roots released: the server process ends by itself.
    auto status = com::WaitForServerExit(pid, 60s);
    ASSERT_TRUE(status) << "the server did not end after its last object was released";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(std::filesystem::exists(com::LocalSocketPath(kLocalServerName)));

    // The next creation starts a new server with an identifier of its own process.
    IMailVyxClient again = CreateMailVyx();
    EXPECT_NE(*com::LastStartedServer(), pid);
    again = IMailVyxClient();
    EXPECT_TRUE(com::WaitForServerExit(*com::LastStartedServer(), 60s));
}

TEST_F(RoundTrip, NamedComputerOverTcpWithTlsAndTheSecret) {
    std::filesystem::create_directories(TcpConfigPath().parent_path());
    testsupport::WriteFile(TcpConfigPath(), "listen = 127.0.0.1:0\n");
    pid_t pid = Start({});
    for (int i = 0; i < 3000 && !std::filesystem::exists(TcpPortPath()); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(TcpPortPath()));
    const int port = std::stoi(testsupport::ReadFile(TcpPortPath()));
    const std::string computer = "127.0.0.1:" + std::to_string(port);

    {
        IMailVyxClient root = CreateMailVyx(computer);
        ASSERT_TRUE(com::IsProxy(root.dispatch().get()));
        const int32_t id = root.get_OleServerID();
        IMailVyxClient other = CreateMailVyx(computer);
        EXPECT_EQ(other.get_OleServerID(), id);
    }

    // Without the secret: refused, with a clear error and no object.
    com::HRESULT hr = com::S_OK;
    std::string error;
    auto conn = com::ConnectTcp("127.0.0.1", static_cast<uint16_t>(port), "wrong", &hr, &error);
    EXPECT_FALSE(conn);
    EXPECT_EQ(hr, com::E_ACCESSDENIED);
    EXPECT_NE(error.find("shared secret"), std::string::npos) << error;

    std::filesystem::rename(com::tls::SecretPath(), root_ / "secret.saved");
    try {
        CreateMailVyx(computer);
        FAIL() << "created an object without the secret";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.code(), com::E_ACCESSDENIED);
        EXPECT_NE(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
    std::filesystem::rename(root_ / "secret.saved", com::tls::SecretPath());

    // No client holds an object: a stop request ends the server.
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(RoundTrip, ServiceServesAfterItsLastReleaseAndUninstallStopsIt) {
    ASSERT_EQ(WaitExit(Start({"/INSTALL", "/SILENT", "/ACCOUNT:spravce"})), 0);
    ServiceTable services;
    ASSERT_TRUE(services.Query(kServiceName));
    pid_t pid = Start({});  // registered as a service: it runs as one
    for (int i = 0; i < 3000 && !services.RunningPid(kServiceName); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(services.RunningPid(kServiceName), pid);

    auto startedBefore = com::LastStartedServer();
    int32_t id = CreateMailVyx().get_OleServerID();  // created and released at once
    EXPECT_EQ(com::LastStartedServer(), startedBefore) << "the running service was not used";
    // Still the same process after its last object went.
    EXPECT_EQ(CreateMailVyx().get_OleServerID(), id);

    ASSERT_EQ(WaitExit(Start({"/UNINSTALL", "/SILENT"})), 0);
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_FALSE(services.Query(kServiceName));
    auto reg = SystemClassesRoot();
    EXPECT_FALSE(IsRegisteredAsService(*reg));
    EXPECT_FALSE(reg->KeyExists("AppID\\{01234D42-7BEE-11D3-9B07-00A024385030}"));
    EXPECT_FALSE(reg->KeyExists("CLSID\\{C2B4BCE4-3EAF-11D3-9B04-00A024385030}"));
}
