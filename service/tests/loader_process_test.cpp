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
