/*
 * Tests the gateway core by running gvyxmain on its own thread, against a temporary office
 * directory that holds a one-section msvyx.ini, and driving it through the public commands and the
 * control hooks. The fixture resets the library before and after each test, and TearDown releases
 * a core that is still running so its thread can be joined. Texts collects every callback text
 * under a mutex, along with the calling thread's id, so tests can wait for a count and check that
 * callbacks came on the gate thread. Tests that exchange commands with the core first wait until
 * control::Running() is true.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/testsupport/temp_root.h"
#include "outside/gwcore/gwcore.h"

namespace gwcore {
namespace {

// Texts the core gave out, with the thread they came on.
struct Texts {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<std::string, std::thread::id>> got;

    // Returns a callback that stores the prefix plus the text, with the caller's thread id, and
    // wakes WaitFor; the prefix tells which registered output a text came through.
    TextFunction Sink(std::string prefix) {
        return [this, prefix](const char* t) {
            std::lock_guard lock(mu);
            got.emplace_back(prefix + t, std::this_thread::get_id());
            cv.notify_all();
        };
    }
    // Blocks until at least n texts have arrived, giving up after 20 seconds and returning false,
    // so callers ASSERT on it before indexing got.
    bool WaitFor(std::size_t n) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= n; });
    }
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears state left by an earlier test before the configuration is written.
        ResetLibrary();
        // Writes a single configuration section; the '/cg:7' test relies on no other section
        // existing.
        testsupport::WriteFile(office_ / "msvyx.ini", "[gvyxpc1]\r\nMainMode=TCPIP\r\nSubMode=MailVyx\r\n");
        // The office directory is passed with a trailing slash.
        emi_ = "/emi:" + office_.path().string() + "/";
    }
    void TearDown() override {
        // A joinable thread means the test ended with the core still running; releasing a hung
        // core lets gvyxmain return so that the join can finish.
        if (thread_.joinable()) {
            control::ReleaseHungCore();
            thread_.join();
        }
        ResetLibrary();
    }
    // args_ is a member so the argv pointers stay valid for the whole run and can be compared with
    // LastArguments. The previous thread must have been joined first, because assigning to a
    // joinable std::thread terminates.
    void Run(std::vector<std::string> args) {
        args_ = std::move(args);
        thread_ = std::thread([this] {
            std::vector<const char*> argv;
            for (const auto& a : args_) argv.push_back(a.c_str());
            result_ = gvyxmain(static_cast<int>(argv.size()), argv.data());
            // Set only after gvyxmain returns, so it is read only after join.
            gateThread_ = std::this_thread::get_id();
        });
    }
    // Spins without a timeout until the core reports that it is running.
    void WaitRunning() {
        while (!control::Running()) std::this_thread::yield();
    }

    testsupport::TempDir office_;
    std::string emi_;
    std::vector<std::string> args_;
    std::thread thread_;
    std::thread::id gateThread_;
    int result_ = -1;
};

// The first text is the startup message through the Z: sink; Emit then routes kError to the E:
// sink and kWrite to the W: sink, in that order. After exit, every text must carry the gate
// thread's id, and the core must have kept the exact argument list.
TEST_F(CoreTest, RunsUntilExitGateAndCallsBackOnItsThread) {
    Texts texts;
    SetZobrazFunction(texts.Sink("Z:"));
    SetZapisFunction(texts.Sink("W:"));
    SetErrorFunction(texts.Sink("E:"));
    Run({"mxhub", emi_, "/hide"});
    WaitRunning();
    ASSERT_TRUE(texts.WaitFor(1));
    EXPECT_EQ(texts.got[0].first, "Z:GATE: Brána spuštěna (konfigurace 1).");
    ASSERT_TRUE(control::Emit(control::Output::kError, "chyba"));
    ASSERT_TRUE(control::Emit(control::Output::kWrite, "zápis"));
    ASSERT_TRUE(texts.WaitFor(3));
    EXPECT_EQ(texts.got[1].first, "E:chyba");
    EXPECT_EQ(texts.got[2].first, "W:zápis");

    ExitGate();
    thread_.join();
    EXPECT_EQ(result_, 0);
    EXPECT_FALSE(control::Running());
    for (const auto& [text, id] : texts.got) EXPECT_EQ(id, gateThread_) << text;
    EXPECT_EQ(control::LastArguments(), args_);
}

TEST_F(CoreTest, QuestionsAreAskedOnTheGatewayThread) {
    std::thread::id askedOn;
    SetDialUpQuery([&] {
        askedOn = std::this_thread::get_id();
        return true;
    });
    EXPECT_FALSE(control::AskDialUpQuery());  // no run, no question
    Run({"mxhub", emi_});
    WaitRunning();
    // A question answers nullopt while no handler is registered, and the handler's answer once one
    // is, even when it is registered mid-run.
    EXPECT_EQ(control::AskDialUpQuery(), true);
    EXPECT_EQ(control::AskTAPIBusyQuery(), std::nullopt);  // none registered
    SetTAPIBusyQuery([] { return false; });
    EXPECT_EQ(control::AskTAPIBusyQuery(), false);
    ExitGate();
    thread_.join();
    EXPECT_EQ(askedOn, gateThread_);
}

TEST_F(CoreTest, WaitingInternetFaxesMakeTheRunAskForDialUp) {
    std::mutex mu;
    std::condition_variable cv;
    int asked = 0;
    SetDialUpQuery([&] {
        std::lock_guard lock(mu);
        ++asked;
        cv.notify_all();
        return false;
    });
    // Queues one internet fax before the run; SpeedUp(0) then wakes the run, which must ask the
    // dial-up question within 20 seconds.
    control::AddInternetFax(46000.5);
    Run({"mxhub", emi_});
    WaitRunning();
    SpeedUp(0);  // wakes the run
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return asked > 0; }));
    lock.unlock();
    ExitGate();
    thread_.join();
}

// An ExitGate sent before gvyxmain starts still ends the run with 0, so no WaitRunning is needed.
TEST_F(CoreTest, ExitBeforeTheRunBeganStillEndsIt) {
    ExitGate();
    Run({"mxhub", emi_});
    thread_.join();
    EXPECT_EQ(result_, 0);
}

// Both a missing configuration section and a run without /emi end with kExitBadArguments, and each
// reports exactly one error text.
TEST_F(CoreTest, UnreadableConfigurationEndsWithTwo) {
    Texts texts;
    SetErrorFunction(texts.Sink(""));
    Run({"mxhub", emi_, "/cg:7"});  // no such section
    thread_.join();
    EXPECT_EQ(result_, kExitBadArguments);
    Run({"mxhub"});
    thread_.join();
    EXPECT_EQ(result_, kExitBadArguments);
    EXPECT_EQ(texts.got.size(), 2u);
}

// With exits ignored, the core keeps running after ExitGate and still runs work posted to its
// thread; only ReleaseHungCore lets it end.
TEST_F(CoreTest, HungCoreIgnoresExitUntilReleased) {
    control::IgnoreExitGate(true);
    Run({"mxhub", emi_});
    WaitRunning();
    ExitGate();
    EXPECT_TRUE(control::RunOnGateThread([] {}));  // still alive and answering
    EXPECT_TRUE(control::Running());
    control::ReleaseHungCore();
    thread_.join();
    EXPECT_FALSE(control::Running());
}

TEST_F(CoreTest, CommandsAreRecordedAndAnswered) {
    Texts texts;
    SetZobrazFunction(texts.Sink(""));
    // Two delayed faxes are set before the run so that the status text reports them; got[0] is the
    // startup text, hence index 1.
    control::SetFaxesWaitingDelayed(2);
    Run({"mxhub", emi_});
    WaitRunning();
    ShowActiveQueueStatus();
    ASSERT_TRUE(texts.WaitFor(2));
    EXPECT_EQ(texts.got[1].first, "GATE: Ve frontě čeká 2 faxů, 0 internetových faxů.");
    ForceReread();
    ReceiveNow();
    BreakAction();
    ExitGate();
    thread_.join();
    // Each command must appear in the call record; their order is not checked.
    auto calls = control::Calls();
    for (const char* c : {"ForceReread()", "ReceiveNow()", "BreakAction()", "ExitGate()"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), c), calls.end()) << c;
}

}  // namespace
}  // namespace gwcore
