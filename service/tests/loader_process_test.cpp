// The loader as a real process: the test-only loader program (the loader library with a scripted
// engine) runs in the foreground with -W9X and is stopped by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/testsupport/temp_root.h"
#include "compat/win/process.h"

namespace {

std::string ReadIfThere(const std::filesystem::path& p) {
    return std::filesystem::exists(p) ? testsupport::ReadFile(p) : std::string();
}

struct ChildRun {
    testsupport::TempDir dir;
    std::filesystem::path record = dir / "record.txt";
    std::filesystem::path program = dir / "mxhubldr";
    win::Process child;

    // The program is copied beside its own trace file, so that parallel runs never share one.
    void Start(std::vector<std::string> args, std::string startCode = "0") {
        std::filesystem::copy_file(SCRIPTED_LOADER, program);
        win::SpawnOptions options;
        options.extraEnv = {"SCRIPT_RECORD=" + record.string(), "SCRIPT_START_CODE=" + startCode,
                            "MAILVYX_ROOT=" + (dir / "root").string()};
        options.stdoutFile = dir / "stdout.txt";
        child = win::Process::Spawn(program.string(), args, options);
        ASSERT_TRUE(child.IsValid());
    }
    void WaitForRecord(const std::string& what) {
        while (ReadIfThere(record).find(what) == std::string::npos) {
            ASSERT_TRUE(child.IsRunning()) << ReadIfThere(record);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST(LoaderProcess, SigtermStopsTheForegroundRun) {
    ChildRun run;
    run.Start({"-W9X", "-DBG", "C:\\PO"});
    run.WaitForRecord("tick");
    ASSERT_TRUE(run.child.Signal(SIGTERM));
    ASSERT_EQ(run.child.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    EXPECT_EQ(run.child.ExitCode(), 0);
    std::string record = testsupport::ReadFile(run.record);
    EXPECT_EQ(record.rfind("init -W9X -DBG C:\\PO\n", 0), 0u) << record;
    EXPECT_TRUE(record.ends_with("done\n")) << record;
    std::string trace = testsupport::ReadFile(run.dir / "mxhubldr.log");
    for (const char* line : {"Handler in, Opcode=1\n", "ExitGate in\n", "Handler out\n", "Timer ended\n", "gvyxmain out\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

TEST(LoaderProcess, RestartSwitchGivesExitCode99AndSigintShutsDown) {
    ChildRun run;
    run.Start({"-DEBUG", "-W9X", "-RST:S:\"C:\\Program Files\\MailVyx\\mxhub.exe\""});
    run.WaitForRecord("init");
    ASSERT_TRUE(run.child.Signal(SIGINT));
    ASSERT_EQ(run.child.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    EXPECT_EQ(run.child.ExitCode(), 99);
    std::string trace = testsupport::ReadFile(run.dir / "mxhubldr.log");
    EXPECT_NE(trace.find("Handler in, Opcode=5\n"), std::string::npos);
    EXPECT_NE(trace.find("rst_yes=1, rst_service=1, rst_cmd=C:\\Program Files\\MailVyx\\mxhub.exe.\n"), std::string::npos);
}

TEST(LoaderProcess, FailedStartInTheForegroundEndsAtOnce) {
    ChildRun run;
    run.Start({"-W9X"}, "2");
    ASSERT_EQ(run.child.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    EXPECT_EQ(run.child.ExitCode(), 0);
    EXPECT_EQ(testsupport::ReadFile(run.record), "init -W9X\ndone\n");
    EXPECT_FALSE(std::filesystem::exists(run.dir / "mxhubldr.log"));
}

}  // namespace

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "compat/win/eventlog.h"

namespace {

// The real program under a service manager (systemd's environment and notify socket): the service
// library holds no engine yet, so the start fails with code 3 and the service reports it.
TEST(LoaderProcess, ServiceRunOfTheProgramReportsTheFailedStart) {
    testsupport::TempRoot root;
    testsupport::TempDir dir;
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (dir / "notify").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    win::SpawnOptions options;
    options.extraEnv = {"NOTIFY_SOCKET=" + path, "INVOCATION_ID=0123456789abcdef",
                        "MAILVYX_ROOT=" + root.path().string()};
    // A copy, so that the engine log lands beside it and not in the build.
    const auto program = dir / "mxhubldr";
    std::filesystem::copy_file(LOADER_PROGRAM, program);
    auto child = win::Process::Spawn(program.string(), {}, options);
    ASSERT_TRUE(child.IsValid());
    ASSERT_EQ(child.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    EXPECT_EQ(child.ExitCode(), 0);

    std::vector<std::string> got;
    char buf[512];
    for (ssize_t n; (n = recv(sock, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.emplace_back(buf, static_cast<std::size_t>(n));
    close(sock);
    // Without a CommandLine value the engine looks for the office beside the program, and finds none.
    EXPECT_EQ(got, (std::vector<std::string>{"READY=1\nSTATUS=Running", "STATUS=Stopped, service-specific error 1"}));

    // The service's name comes from its control group when systemd runs it; here it is the program's.
    std::string source = std::filesystem::path(LOADER_PROGRAM).stem().string();
    auto events = win::ReadEventLog(source);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].eventId, 1u);
    EXPECT_EQ(events[1].type, win::EventType::kError);
}

TEST(LoaderProcess, ProgramFromACommandPromptEndsWith1) {
    testsupport::TempRoot root;
    // Started by hand the program finds no service manager, unless the test itself runs under one.
    if (std::getenv("NOTIFY_SOCKET") || std::getenv("INVOCATION_ID")) GTEST_SKIP() << "running under a service manager";
    win::SpawnOptions options;
    options.extraEnv = {"MAILVYX_ROOT=" + root.path().string()};
    auto child = win::Process::Spawn(LOADER_PROGRAM, {"C:\\PO"}, options);
    ASSERT_TRUE(child.IsValid());
    ASSERT_EQ(child.Wait(std::chrono::minutes(2)), win::WaitResult::kExited);
    EXPECT_EQ(child.ExitCode(), 1);
    EXPECT_TRUE(win::ReadEventLog("mxhubldr").empty());
}

}  // namespace
