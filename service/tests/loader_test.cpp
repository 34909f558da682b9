// The loader driven in process with a scripted engine and a service control manager of the test's own.
#include "service/loader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/testsupport/temp_root.h"
#include "compat/win/eventlog.h"
#include "compat/win/registry.h"
#include "compat/win/window.h"

namespace service {
namespace {

// The scripted engine: what it answers and what it saw.
struct Script {
    // Guards only calls. The window is stored before "init" is added under this mutex, so a thread
    // that has seen "init" through Calls also sees the window.
    std::mutex mu;
    // Value that Init returns. Zero is the start the tests treat as successful; with a nonzero
    // code the loader calls Done without ever ticking.
    std::int32_t startCode = 0;
    // Ordered record of "init", "msg N" and "done". Ticks are only counted, so a test can expect
    // exact call lists.
    std::vector<std::string> calls;
    // Holds the argc entries Init received, without the terminating null.
    std::vector<std::string> initArgs;
    win::HWND window = 0;
    // Runs inside Init after "init" is recorded, so a test can send a control while the start is
    // still in progress.
    std::function<void()> duringInit;
    // Number of engine callbacks running at this moment. overlapped latches true once an entry
    // finds it already above zero.
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    // Tests poll ticks to learn that the timer thread has started, since that thread starts just
    // before the message loop.
    std::atomic<int> ticks = 0;
    // When set, each Tick evaluates it, and ticksWithStopFlag counts the ticks that found the
    // loader's stop flag already set.
    std::function<bool()> stopFlagSet;
    std::atomic<int> ticksWithStopFlag = 0;

    // Message and Done add calls on the loader's threads while test threads read them through
    // Calls, hence the lock.
    void Add(std::string call) {
        std::lock_guard lock(mu);
        calls.push_back(std::move(call));
    }
    // Returns a copy, so callers can search it without holding the lock.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mu);
        return calls;
    }
};
// The engine functions take no context, so they reach the current Script through this pointer. A
// test that swaps in its own Script must point it back.
Script* g_script = nullptr;

// Entering twice at once would mean the tick and the message handling ran together.
struct Inside {
    Inside() {
        // fetch_add returns the earlier count. Anything but 0 means another callback, such as a
        // Tick on the timer thread, is inside at the same time.
        if (g_script->inside.fetch_add(1) != 0) g_script->overlapped = true;
    }
    // Decrements on every way out, because Inside lives as a local of each callback.
    ~Inside() { g_script->inside.fetch_sub(1); }
};

// Checks that argv[argc] is null. For example, Run with two strings passes argc 2, and argv[2] is
// the null that Run appends.
std::int32_t Init(win::HWND window, HINSTANCE, std::int32_t argc, char** argv) {
    Inside in;
    g_script->window = window;
    for (int i = 0; i < argc; ++i) g_script->initArgs.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    g_script->Add("init");
    if (g_script->duringInit) g_script->duringInit();
    return g_script->startCode;
}
// The yield widens the time a Tick stays inside, so a concurrent Message would be caught by
// Inside.
std::int32_t Tick() {
    Inside in;
    ++g_script->ticks;
    if (g_script->stopFlagSet && g_script->stopFlagSet()) ++g_script->ticksWithStopFlag;
    std::this_thread::yield();
    return 0;
}
win::BOOL Message(win::UINT msg, win::WPARAM, win::LPARAM) {
    Inside in;
    // Only messages from 1124 to 2024 are recorded, so lower-numbered ones leave calls untouched.
    if (msg >= 1124 && msg <= 2024) g_script->Add("msg " + std::to_string(msg));
    std::this_thread::yield();
    // 1131 is the only message this handler claims. The service-run test posts it.
    return msg == 1131 ? win::TRUE : win::FALSE;
}
void Done() {
    Inside in;
    g_script->Add("done");
}

// Each test gets its own temporary root, program directory and Script, so the event-log counts and
// trace lines it checks come from that test alone.
class LoaderTest : public ::testing::Test {
protected:
    // The pointer is set before any loader runs and cleared after the test.
    void SetUp() override { g_script = &script; }
    void TearDown() override { g_script = nullptr; }

    // The entries go in the order init, tick, message, done. A null scm means no service manager
    // at all, and the 5 ms tick keeps loops short.
    LoaderOptions Options(ServiceControlManager* scm = nullptr) {
        LoaderOptions o;
        o.entries = {&Init, &Tick, &Message, &Done};
        o.scm = scm;
        o.tickInterval = std::chrono::milliseconds(5);
        o.console = [this](const std::string& text) { console.push_back(text); };
        return o;
    }
    // The service name is also the source the event log is read under. Empty start parameters make
    // the loader use the stored CommandLine value instead.
    static ServiceControlManager::Options Scm(std::vector<std::string> params = {}, std::string notify = {}) {
        ServiceControlManager::Options o;
        o.present = true;
        o.serviceName = "MailVyxSvc";
        o.startParams = std::move(params);
        o.notifySocket = std::move(notify);
        return o;
    }
    // The pointers come from args, which is not resized afterwards, so they stay valid for the
    // whole call. The appended null gives argv[argc] == nullptr, which Init checks.
    static int Run(Loader& loader, std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return loader.WinMain(static_cast<int>(args.size()), argv.data());
    }
    // Waits until the message loop runs: the timer thread starts right before it.
    void WaitForLoop() {
        WaitForInit();
        while (script.ticks.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waits (without a time limit that a test would depend on) until the engine was started.
    void WaitForInit() {
        for (;;) {
            auto calls = script.Calls();
            if (std::find(calls.begin(), calls.end(), std::string("init")) != calls.end()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    testsupport::TempRoot root;
    // argv[0] is placed here, and the loader's trace mxhubldr.log is read from beside it.
    testsupport::TempDir programDir;
    Script script;
    std::vector<std::string> console;
};

// Two loaders are tried: one without any manager and one whose manager is marked absent. Both
// return 1 and never reach the engine.
TEST_F(LoaderTest, WithoutServiceManagerTheDispatcherFails) {
    Loader noManager(Options());
    EXPECT_EQ(Run(noManager, {(programDir / "mxhubldr").string(), "-DBG"}), 1);
    ServiceControlManager::Options absent;
    ServiceControlManager scm(absent);
    Loader loader(Options(&scm));
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string(), "-DBG"}), 1);
    EXPECT_TRUE(script.Calls().empty());
    std::string trace = testsupport::ReadFile(programDir / "mxhubldr.log");
    EXPECT_NE(trace.find("Starting ServiceCtrlDispatcher...\n"), std::string::npos);
    EXPECT_NE(trace.find("StartServiceCtrlDispatcher error 1063\n"), std::string::npos);
    // Debug mode starts with the switch: the banner and the switch's own line stay out.
    EXPECT_EQ(trace.find("MXHUBLDR"), std::string::npos);
    EXPECT_EQ(trace.find("Argument -DBG."), std::string::npos);
    EXPECT_NE(trace.find("Debug mode on.\n"), std::string::npos);
}

// Without a manager, the stop is given by calling ControlHandler directly from another thread once
// the loop runs.
TEST_F(LoaderTest, DirectRunWithRestartCommandEndsWith99AfterStop) {
    Loader loader(Options());
    std::thread stopper([&] {
        WaitForLoop();
        loader.ControlHandler(kControlStop);
    });
    // The switches are found after the office path, and the lowercase -dbg is still taken as debug
    // mode.
    int code = Run(loader, {(programDir / "mxhubldr").string(), "C:\\PO", "-W9X", "-RST:S:\"C:\\x y\\r.exe\"", "-dbg"});
    stopper.join();
    EXPECT_EQ(code, 99);
    // The whole command line, the loader's switches included, reaches the engine.
    EXPECT_EQ(script.initArgs, (std::vector<std::string>{(programDir / "mxhubldr").string(), "C:\\PO", "-W9X",
                                                          "-RST:S:\"C:\\x y\\r.exe\"", "-dbg"}));
    EXPECT_EQ(script.Calls().back(), "done");
    // The RST value loses its "S:" prefix and its quotes: -RST:S:"C:\x y\r.exe" becomes C:\x
    // y\r.exe.
    EXPECT_EQ(loader.Switches().restartCommand, "C:\\x y\\r.exe");
    EXPECT_NE(script.window, 0u);
    // The window passed to Init no longer exists once WinMain has returned.
    EXPECT_FALSE(win::IsWindow(script.window));
    std::string trace = testsupport::ReadFile(programDir / "mxhubldr.log");
    // The W9X switch came before the debug switch, so its line stays out.
    EXPECT_EQ(trace.find("W9X mode."), std::string::npos);
    for (const char* line : {"Debug mode on.\n", "gvyxmain in\n", "InitServiceCommunicationWindow res=0\n", "_ServiceInit = 0\n",
                             "Handler in, Opcode=1\n", "ExitGate in\n", "ExitGate out\n", "Incoming wMessage 0\n",
                             "gvyxmain out\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    // No status is reported without a service manager; nothing goes to the event log.
    EXPECT_TRUE(win::ReadEventLog("MailVyxSvc").empty());
}

TEST_F(LoaderTest, ServiceRunReadsTheStoredCommandLineAndStopsOnControl) {
    win::HKEY key = 0;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE,
                                  "SYSTEM\\CurrentControlSet\\Services\\MailVyxSvc\\Parameters", &key),
              win::ERROR_SUCCESS);
    // Split as a command line: "C:\Mail Office\PO" loses its quotes but keeps its space, and
    // -EMI:"C:\A B\" stays one argument with its quotes.
    win::RegSetString(key, "CommandLine", "\"C:\\Mail Office\\PO\" -EMI:\"C:\\A B\\\" -CG:2");
    win::RegCloseKey(key);

    // A real notify socket, as systemd gives one.
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (programDir / "notify").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // No start parameters, so the stored value above is what reaches the engine.
    ServiceControlManager scm(Scm({}, path));
    Loader loader(Options(&scm));
    std::thread controller([&] {
        WaitForInit();
        while (script.ticks.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Each of these four controls is answered with one status report. The report after the
        // pause is Running again.
        scm.SendControl(kControlPause);
        scm.SendControl(kControlInterrogate);
        scm.SendControl(129);
        scm.SendControl(77);
        // Posted between controls to the engine's window. It comes back through Message on the
        // loop thread.
        win::PostMessage(script.window, 1131, 1, 2);
        scm.SendControl(kControlStop);
    });
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string(), "-DBG"}), 0);
    controller.join();
    close(sock);  // the datagrams were checked through the reports below

    EXPECT_EQ(script.initArgs, (std::vector<std::string>{(programDir / "mxhubldr").string(), "C:\\Mail Office\\PO",
                                                          "-EMI:\"C:\\A B\\\"", "-CG:2"}));
    EXPECT_EQ(script.Calls().back(), "done");
    // No tick and no message handling ran inside the engine at the same time.
    EXPECT_FALSE(script.overlapped);
    std::vector<DWORD> states;
    for (const auto& r : scm.Reports()) {
        // Every report carries the same service type and the same accepted-controls value.
        EXPECT_EQ(r.serviceType, 0x30u);
        EXPECT_EQ(r.controlsAccepted, 5u);
        states.push_back(r.currentState);
    }
    // There are seven reports: the start, then one each for pause, interrogate, 129 and 77, and
    // finally stop pending and stopped.
    EXPECT_EQ(states, (std::vector<DWORD>{kServiceRunning, kServicePaused, kServiceRunning, kServiceRunning,
                                          kServiceRunning, kServiceStopPending, kServiceStopped}));
    EXPECT_EQ(scm.Reports().back().win32ExitCode, 0u);

    auto events = win::ReadEventLog("MailVyxSvc");
    ASSERT_EQ(events.size(), 2u);
    // The start event has id 0. The stop event follows as the second of exactly two events.
    EXPECT_EQ(events[0].eventId, 0u);
    EXPECT_EQ(events[0].strings, std::vector<std::string>{"Service MailVyxSvc started"});
    EXPECT_EQ(events[1].strings, std::vector<std::string>{"Service MailVyxSvc stopped."});
    std::string trace = testsupport::ReadFile(programDir / "mxhubldr.log");
    for (const char* line : {"gvyxws32_start argv[0]=MailVyxSvc\n",
                             "CommandLine value : \"C:\\Mail Office\\PO\" -EMI:\"C:\\A B\\\" -CG:2.\n",
                             "RegisterserviceCtrlHandler O.K.\n", "SetServiceStatus O.K.\n", "Timer started\n",
                             "Unknown opcode 77\n", "Timer ended\n", "Service status set to SERVICE_STOPPED\n",
                             "StartServiceCtrlDispatcher end o.k.\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

// Shutdown is sent as soon as "init" is recorded. It is answered with the same three notify
// datagrams a stop gives.
TEST_F(LoaderTest, NotifySocketHearsReadyAndStopping) {
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (programDir / "notify").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Start parameters are given, so the engine gets the program path plus "-CG:4".
    ServiceControlManager scm(Scm({"-CG:4"}, path));
    Loader loader(Options(&scm));
    std::thread controller([&] {
        WaitForInit();
        scm.SendControl(kControlShutdown);
    });
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string()}), 0);
    controller.join();
    std::vector<std::string> got;
    char buf[512];
    // MSG_DONTWAIT drains the datagrams already queued and stops at the first empty read. All of
    // them were sent before Run returned.
    for (ssize_t n; (n = recv(sock, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.emplace_back(buf, static_cast<std::size_t>(n));
    close(sock);
    EXPECT_EQ(got, (std::vector<std::string>{"READY=1\nSTATUS=Running", "STOPPING=1\nSTATUS=Stopping", "STATUS=Stopped"}));
    // Start parameters win over the stored command line.
    EXPECT_EQ(script.initArgs, (std::vector<std::string>{(programDir / "mxhubldr").string(), "-CG:4"}));
}

// For each start code, the engine is still stopped. The final report carries 1066 with the code as
// the service-specific value, and the event id equals the code.
TEST_F(LoaderTest, FailedStartStillStopsTheEngineAndReportsItsCode) {
    struct Case {
        std::int32_t code;
        std::string text;
    } cases[] = {
        {1, "Chyba při čtení konfiguračního souboru poštovního úřadu MVYX.EMI. Soubor neexistuje nebo je vadný."},
        {2, "Chyba při inicializaci Winsock rozhraní."},
        {5, ""},
        {8, ""},
    };
    for (const auto& c : cases) {
        // A fresh root and Script for each case, so each case's event log again holds exactly
        // three entries.
        testsupport::TempRoot caseRoot;
        Script caseScript;
        // The fixture's script is not used here. The pointer is restored after the loop, before
        // TearDown runs.
        g_script = &caseScript;
        caseScript.startCode = c.code;
        ServiceControlManager scm(Scm({"C:\\PO"}));
        Loader loader(Options(&scm));
        EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string()}), 0);
        EXPECT_EQ(caseScript.Calls(), (std::vector<std::string>{"init", "done"}));
        // A failed start never reaches the loop, so the timer never ticks.
        EXPECT_EQ(caseScript.ticks.load(), 0);
        auto last = scm.Reports().back();
        EXPECT_EQ(last.currentState, kServiceStopped);
        EXPECT_EQ(last.win32ExitCode, 1066u);
        EXPECT_EQ(last.serviceSpecificExitCode, static_cast<DWORD>(c.code));
        auto events = win::ReadEventLog("MailVyxSvc");
        ASSERT_EQ(events.size(), 3u);
        // The second event is the failed start, with the code as id and no insertion strings.
        EXPECT_EQ(events[1].eventId, static_cast<DWORD>(c.code));
        EXPECT_EQ(events[1].type, win::EventType::kError);
        EXPECT_TRUE(events[1].strings.empty());
        // Codes 1 and 2 render to fixed texts, while 5 and 8 render to an empty string.
        EXPECT_EQ(RenderEvent(events[1].eventId, std::nullopt), c.text);
    }
    g_script = &script;
}

// This control only sets the stop flag. The timer gives one more tick and then ends, but the loop
// waits for a message before Done runs.
TEST_F(LoaderTest, Control128StopsOnlyAfterTheNextMessage) {
    ServiceControlManager scm(Scm({"C:\\PO", "-DBG"}));
    Loader loader(Options(&scm));
    // Lets each Tick observe the flag, which is what ticksWithStopFlag counts.
    script.stopFlagSet = [&] { return loader.StopFlag(); };
    std::promise<void> seen;
    std::thread controller([&] {
        WaitForLoop();
        scm.SendControl(kControlStopFlagOnly);
        scm.SendControl(kControlInterrogate);
        // Once the interrogation is answered the flag is set, yet the engine still runs.
        while (scm.Reports().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(loader.StopFlag());
        // The timer gives its next tick and only then ends.
        while (testsupport::ReadFile(programDir / "mxhubldr.log").find("Timer ended\n") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Exactly one tick ran with the flag set before the timer ended.
        EXPECT_EQ(script.ticksWithStopFlag.load(), 1);
        auto calls = script.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "done"), 0);
        EXPECT_NE(scm.Reports().back().currentState, kServiceStopped);
        // Any message now ends the loop. This one is recorded just before "done".
        win::PostMessage(script.window, 1124, 0, 0);
    });
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string()}), 0);
    controller.join();
    auto calls = script.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "msg 1124");
    EXPECT_EQ(calls.back(), "done");
    EXPECT_EQ(scm.Reports().back().currentState, kServiceStopped);
}

// The hook sends stop during the start and waits until the flag is set. The control is thus
// handled before Init returns, and the loader must skip the loop.
TEST_F(LoaderTest, StopDuringTheStartIsNotLost) {
    ServiceControlManager scm(Scm({"C:\\PO"}));
    Loader loader(Options(&scm));
    script.duringInit = [&] {
        scm.SendControl(kControlStop);
        while (!loader.StopFlag()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string()}), 0);
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"init", "done"}));
    EXPECT_EQ(script.ticks.load(), 0);
    EXPECT_EQ(scm.Reports().back().currentState, kServiceStopped);
}

// Registration fails before the engine is touched. No status is reported, but two events are still
// written: the error with its insertion text, then the stop.
TEST_F(LoaderTest, HandlerRegistrationFailureWritesTheErrorEvent) {
    ServiceControlManager scm(Scm({"C:\\PO"}));
    scm.FailHandlerRegistration(true);
    Loader loader(Options(&scm));
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string()}), 0);
    EXPECT_TRUE(script.Calls().empty());
    EXPECT_TRUE(scm.Reports().empty());
    auto events = win::ReadEventLog("MailVyxSvc");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].eventId, kEventErrorInsertion);
    EXPECT_EQ(events[0].strings,
              std::vector<std::string>{"Service MailVyxSvc not started - RegisterServiceCtrlHandler error 1060"});
    EXPECT_EQ(events[1].strings, std::vector<std::string>{"Service MailVyxSvc stopped."});
}

// No start parameters and no stored value, so only the program path is passed on, even though the
// process had its own arguments.
TEST_F(LoaderTest, MissingCommandLineLeavesTheProgramPathOnly) {
    ServiceControlManager scm(Scm());
    Loader loader(Options(&scm));
    // Stopping during the start ends the run without waiting for the loop.
    script.duringInit = [&] { scm.SendControl(kControlStop); };
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string(), "-DBG", "-CG:7"}), 0);
    // The process's own words are not the service's arguments.
    EXPECT_EQ(script.initArgs, std::vector<std::string>{(programDir / "mxhubldr").string()});
    EXPECT_NE(testsupport::ReadFile(programDir / "mxhubldr.log").find("CommandLine registry value not found.\n"),
              std::string::npos);
}

// About twenty messages per millisecond are posted from another thread until twenty ticks have
// run. Shutdown is then given directly, as no manager is present.
TEST_F(LoaderTest, TickAndMessagesNeverEnterTheEngineTogether) {
    Loader loader(Options());
    std::thread pump([&] {
        WaitForInit();
        while (script.ticks.load() < 20) {
            for (int i = 0; i < 20; ++i) win::PostMessage(script.window, 1125, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        loader.ControlHandler(kControlShutdown);
    });
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string(), "-W9X"}), 0);
    pump.join();
    EXPECT_FALSE(script.overlapped);
    EXPECT_EQ(script.Calls().back(), "done");
}

}  // namespace
}  // namespace service

namespace service {
namespace {

// The stop arrives before WinMain has created the window, so Window() is still 0. The run still
// calls init and done, but it never ticks.
TEST_F(LoaderTest, StopBeforeTheWindowExistsEndsTheRunAtOnce) {
    Loader loader(Options());
    // The control comes first; the window, the start and the loop follow.
    loader.ControlHandler(kControlStop);
    EXPECT_EQ(loader.Window(), 0u);
    EXPECT_EQ(Run(loader, {(programDir / "mxhubldr").string(), "-W9X"}), 0);
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"init", "done"}));
    EXPECT_EQ(script.ticks.load(), 0);
}

}  // namespace
}  // namespace service
