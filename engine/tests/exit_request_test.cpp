/*
 * Checks that a second program start with /EXIT reaches an engine running in another process. The
 * test respawns its own executable with a gtest filter and an environment variable that lets the
 * child test run. It waits for the child's ready file, sends the request through HandleExitSwitch,
 * then expects the request line to come before the STOP line in the log. The remaining tests check
 * ExitListener and SendExitRequest directly against the fixture's window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "compat/win/process.h"
#include "engine/exit_request.h"
#include "start_fixture.h"

namespace enginetest {
namespace {

// Name of the environment variable that carries the temporary root; only when it is set does the
// child test run instead of skipping.
constexpr char kChildSwitch[] = "MAILVYX_EXIT_CHILD_DIR";

// The running server of the test below: this test program started again in a process of its own. It
// plays the window program: a main window that the engine's notifications reach and that ends when
// asked, as the console does.
TEST(ExitRequestChild, RunsUntilAskedToEnd) {
    const char* dir = std::getenv(kChildSwitch);
    if (!dir) GTEST_SKIP() << "runs only as the second process of ExitRequest.ReachesTheRunningEngine";
    const fs::path base(dir);
    bool ended = false;
    win::HWND window = win::CreateWindow(engine::kMainWindowClass, engine::kMainWindowTitle,
                                         [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                             // The exit request is logged and ends the message
                                             // loop; any other message goes to the engine first
                                             // and then to the default handler.
                                             if (m == engine::kMsgExitRequest) {
                                                 engine::LogExitRequested();
                                                 ended = true;
                                                 win::PostQuitMessage(0);
                                                 return 0;
                                             }
                                             if (engine::EngineProcessMessage(m, w, l)) return 0;
                                             return win::DefWindowProc(h, m, w, l);
                                         });
    engine::ExitListener listener;
    // The ready file is written only once the listener and the engine are both up, and that file
    // is what the parent waits for.
    ASSERT_TRUE(listener.Start(window));
    ASSERT_EQ(engine::EngineInit(window, 0, {(base / "prog" / "mxhub").string(), "/EMI:" + (base / "office").string()}),
              engine::kStartOk);
    testsupport::WriteFile(base / "ready", "1");
    win::MSG msg;
    while (win::GetMessage(&msg) > 0) win::DispatchMessage(&msg);
    engine::EngineDone();
    listener.Stop();
    win::DestroyWindow(window);
    EXPECT_TRUE(ended);
}

class ExitRequest : public EngineTest {};

TEST_F(ExitRequest, ReachesTheRunningEngineInAnotherProcess) {
    MakeOffice();
    WriteSettings(QuietSettings());
    win::SpawnOptions options;
    options.extraEnv = {std::string(kChildSwitch) + "=" + root_.path().string()};
    options.stdoutFile = root_ / "child.out";
    const fs::path self = fs::read_symlink("/proc/self/exe");
    win::Process child =
        win::Process::Spawn(self.string(), {"--gtest_filter=ExitRequestChild.RunsUntilAskedToEnd"}, options);
    ASSERT_TRUE(child);
    // Polls every 50 ms for at most 600 rounds, about 30 seconds, and stops early if the child
    // ends.
    for (int i = 0; i < 600 && !fs::exists(root_ / "ready") && child.IsRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(root_ / "ready"));
    // While the listener runs, its socket exists at a path built from the window class and title.
    EXPECT_TRUE(fs::exists(engine::ExitSocketPath(engine::kMainWindowClass, engine::kMainWindowTitle)));

    // The second start with "/EXIT" asks and ends with 0 at once.
    EXPECT_EQ(engine::HandleExitSwitch({ProgramPath(), "/exit"}), 0);
    ASSERT_EQ(child.Wait(std::chrono::seconds(60)), win::WaitResult::kExited);
    EXPECT_EQ(child.ExitCode(), 0);

    const auto texts = LogTexts();
    // Both indices default to the log size, so a missing line makes the comparisons below fail.
    std::size_t asked = texts.size(), stop = texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == "Požadováno ukončení programu.") asked = i;
        if (texts[i].find("v. 4.0 STOP ---") != std::string::npos) stop = i;
    }
    EXPECT_LT(asked, stop);
    EXPECT_LT(stop, texts.size());
    EXPECT_FALSE(fs::exists(engine::ExitSocketPath(engine::kMainWindowClass, engine::kMainWindowTitle)));
}

TEST_F(ExitRequest, WithoutARunningServerTheSecondStartStillEnds) {
    EXPECT_FALSE(engine::SendExitRequest());
    EXPECT_EQ(engine::HandleExitSwitch({ProgramPath(), "/EXIT"}), 0);
    // Only the slash form is an exit switch, so -EXIT yields no exit code.
    EXPECT_EQ(engine::HandleExitSwitch({ProgramPath(), "-EXIT", "/hide"}), std::nullopt);
}

TEST_F(ExitRequest, ListenerAnswersOnlyOnceUnderItsNameAndPostsTheRequest) {
    engine::ExitListener first, second;
    // Only one listener can hold a given class and title; the second Start fails.
    ASSERT_TRUE(first.Start(window_, engine::kMainWindowClass, engine::kLegacyWindowTitle));
    EXPECT_FALSE(second.Start(window_, engine::kMainWindowClass, engine::kLegacyWindowTitle));
    // The previous product's title is asked when the current one is not found.
    EXPECT_TRUE(engine::SendExitRequest());
    ASSERT_TRUE(PumpUntil([this] {
        for (auto m : messages_) {
            if (m == engine::kMsgExitRequest) return true;
        }
        return false;
    }));
    first.Stop();
    // Once the listener has stopped, the request finds nobody to answer.
    EXPECT_FALSE(engine::SendExitRequest());
}

}  // namespace
}  // namespace enginetest
