/*
 * Runs the gateway loop on the thread that calls gvyxmain, and lets other threads reach it through
 * one process-wide Core guarded by a single mutex. Other threads either set flags (exit, release,
 * reread) or queue closures, then notify the condition variable. The loop wakes on a notification
 * or when the activation interval runs out, takes the whole queue and runs it with the lock
 * released. Callbacks are copied under the lock and called outside it, so a callback may itself
 * call the setters. When a run ends, closures still queued are run, so callers blocked in Ask get
 * their answer.
 */
#include "outside/gwcore/core.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "outside/gwcore/config.h"
#include "outside/gwcore/queue_stats.h"

namespace gwcore {
namespace {

struct Core {
    std::mutex mu;
    std::condition_variable cv;
    // Set only by RunGate for the length of a run; Enqueue refuses work while it is false.
    bool running = false;
    bool exitRequested = false;
    bool ignoreExit = false;
    bool released = false;
    bool reread = false;
    // Counts every wake of the loop, timeouts included.
    int wakeups = 0;
    std::deque<std::function<void()>> work;
    TextFunction show, write, error;
    QueryFunction dialUp, tapiBusy;
    WindowHandle mainHwnd = 0;
    std::vector<std::string> args;
};

Core& C() {
    static Core c;
    return c;
}

void Out(control::Output which, const std::string& text) {
    TextFunction fn;
    {
        std::lock_guard lock(C().mu);
        // The copy is called after the lock is released, so a callback that calls a setter does
        // not block on the non-recursive mutex.
        fn = which == control::Output::kShow ? C().show : which == control::Output::kWrite ? C().write : C().error;
    }
    if (!fn) return;
    try {
        fn(text.c_str());
    } catch (...) {
        // The caller's output failed; the gateway goes on without that text.
    }
}

// Asks a question of the caller; a question that fails counts as "no".
bool AskSafely(const QueryFunction& fn) {
    try {
        return fn();
    } catch (...) {
        return false;
    }
}

// Swallows exceptions, so one failing closure neither stops the loop nor skips the rest of its
// batch.
void RunSafely(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
    }
}

bool Enqueue(std::function<void()> fn) {
    std::lock_guard lock(C().mu);
    // Without an active run the closure is dropped and the caller sees false.
    if (!C().running) return false;
    C().work.push_back(std::move(fn));
    // The notification wakes the loop now instead of at the end of the activation interval.
    C().cv.notify_all();
    return true;
}

std::optional<bool> Ask(bool dialUp) {
    // Held through a shared_ptr because std::function needs a copyable closure and std::promise
    // can only be moved.
    auto promise = std::make_shared<std::promise<std::optional<bool>>>();
    auto future = promise->get_future();
    bool queued = Enqueue([promise, dialUp] {
        QueryFunction fn;
        {
            std::lock_guard lock(C().mu);
            fn = dialUp ? C().dialUp : C().tapiBusy;
        }
        // With no question registered the answer is nullopt, which tells it apart from a "no"
        // answer.
        promise->set_value(fn ? std::optional<bool>(AskSafely(fn)) : std::nullopt);
    });
    if (!queued) return std::nullopt;
    // Blocks until the gateway thread runs the closure, whether at a wake-up or in the cleanup
    // when the run ends.
    return future.get();
}

std::string Arg(const std::vector<std::string>& args, std::string_view prefix) {
    // Starts at 1 to skip the program path; the first argument that matches wins, and an empty
    // string means none matched.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < prefix.size()) continue;
        bool match = true;
        for (std::size_t k = 0; k < prefix.size() && match; ++k)
            match = std::tolower(static_cast<unsigned char>(a[k])) == prefix[k];
        if (match) return a.substr(prefix.size());
    }
    return {};
}

}  // namespace

namespace {
int RunGate(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    Record("gvyxmain", argc);
    if (auto forced = TakeResult("gvyxmain")) return static_cast<int>(*forced);
    {
        std::lock_guard lock(C().mu);
        // Stored before validation, so LastArguments shows the arguments even of a run that fails
        // to start.
        C().args = args;
    }
    std::string office = Arg(args, "/emi:");
    std::string cg = Arg(args, "/cg:");
    int number = 1;
    if (!cg.empty()) {
        try {
            // stoi takes the leading digits, so "7x" gives 7, while "abc" or an out-of-range
            // number falls back to 1; 0 or 300 fail the range check below.
            number = std::stoi(cg);
        } catch (...) {
            number = 1;
        }
    }
    std::array<std::uint8_t, kFaxGlobSize> record{};
    if (office.empty() || number < 1 || number > 255 ||
        GateReadConfiguration(record, office, static_cast<std::uint8_t>(number)) != 1) {
        Out(control::Output::kError, "GATE: Nelze načíst konfiguraci brány.");
        return kExitBadArguments;
    }
    {
        std::lock_guard lock(C().mu);
        C().running = true;
        // released is cleared here rather than when a run ends, so a release from ResetCore still
        // stops a loop that has not yet woken.
        C().released = false;
        C().reread = false;
        // An ExitGate that came before the run began still counts.
    }
    Out(control::Output::kShow, "GATE: Brána spuštěna (konfigurace " + std::to_string(number) + ").");
    // A stored interval of 0 still waits 1 second, so the loop never spins.
    int activation = std::max<int>(1, Get16(record, kActivationIntervalOffset));
    for (;;) {
        std::deque<std::function<void()>> work;
        bool reread = false;
        {
            std::unique_lock lock(C().mu);
            C().cv.wait_for(lock, std::chrono::seconds(activation), [] {
                Core& c = C();
                return (c.exitRequested && !c.ignoreExit) || c.released || !c.work.empty() || c.reread;
            });
            ++C().wakeups;
            // Checked before the queued work runs; closures left in the queue run in the cleanup
            // below.
            if ((C().exitRequested && !C().ignoreExit) || C().released) break;
            work.swap(C().work);
            reread = C().reread;
            C().reread = false;
        }
        for (auto& fn : work) RunSafely(fn);
        // A failed re-read keeps the previous record and interval.
        if (reread && GateReadConfiguration(record, office, static_cast<std::uint8_t>(number)) == 1) {
            activation = std::max<int>(1, Get16(record, kActivationIntervalOffset));
            Out(control::Output::kWrite, "GATE: Konfigurace znovu načtena.");
        }
        common::TDateTime oldest = 0;
        // The dial-up question is asked on every wake while internet faxes wait, and its answer is
        // not used.
        if (InternetFaxesWaiting(oldest) > 0) {
            QueryFunction fn;
            {
                std::lock_guard lock(C().mu);
                fn = C().dialUp;
            }
            if (fn) AskSafely(fn);
        }
    }
    std::deque<std::function<void()>> left;
    {
        std::lock_guard lock(C().mu);
        // running is cleared before the leftovers are taken, so no new closure can slip into the
        // queue after the swap; clearing exitRequested lets the next run start normally.
        C().running = false;
        C().exitRequested = false;
        left.swap(C().work);
    }
    for (auto& fn : left) RunSafely(fn);  // answers questions that were waiting so nobody blocks on them
    Out(control::Output::kShow, "GATE: Brána ukončena.");
    return 0;
}
}  // namespace

int gvyxmain(int argc, const char* const* argv) {
    try {
        return RunGate(argc, argv);
    } catch (...) {
        // Nothing may leave the gateway thread's routine; the run ends with an error code instead.
        std::deque<std::function<void()>> left;
        {
            // The same cleanup as a normal end, so waiting askers are answered even after a
            // failure.
            std::lock_guard lock(C().mu);
            C().running = false;
            C().exitRequested = false;
            left.swap(C().work);
        }
        for (auto& fn : left) RunSafely(fn);
        return kExitFailure;
    }
}

void ExitGate() {
    Record("ExitGate");
    std::lock_guard lock(C().mu);
    // Set even when no run is active: a run started afterwards announces itself and then ends at
    // its first wake.
    C().exitRequested = true;
    C().cv.notify_all();
}

void SetZobrazFunction(TextFunction fn) {
    Record("SetZobrazFunction", fn ? 1 : 0);
    std::lock_guard lock(C().mu);
    // Replaces the callback under the lock; a call already in progress keeps using the copy that
    // Out took.
    C().show = std::move(fn);
}

void SetZapisFunction(TextFunction fn) {
    Record("SetZapisFunction", fn ? 1 : 0);
    std::lock_guard lock(C().mu);
    C().write = std::move(fn);
}

void SetErrorFunction(TextFunction fn) {
    Record("SetErrorFunction", fn ? 1 : 0);
    std::lock_guard lock(C().mu);
    C().error = std::move(fn);
}

void SetDialUpQuery(QueryFunction fn) {
    Record("SetDialUpQuery", fn ? 1 : 0);
    std::lock_guard lock(C().mu);
    C().dialUp = std::move(fn);
}

void SetTAPIBusyQuery(QueryFunction fn) {
    Record("SetTAPIBusyQuery", fn ? 1 : 0);
    std::lock_guard lock(C().mu);
    C().tapiBusy = std::move(fn);
}

void SetMainHwnd(WindowHandle window) {
    Record("SetMainHwnd", window);
    std::lock_guard lock(C().mu);
    C().mainHwnd = window;
}

void ForceReread() {
    Record("ForceReread");
    std::lock_guard lock(C().mu);
    // The re-read happens on the gateway thread, after the batch taken at that wake has run.
    C().reread = true;
    C().cv.notify_all();
}

void SpeedUp(std::int32_t what) {
    Record("SpeedUp", what);
    // `what` is only recorded; without an active run the command is dropped.
    Enqueue([] { Out(control::Output::kWrite, "GATE: Zrychlené zpracování fronty."); });
}

void BreakAction() {
    Record("BreakAction");
    Enqueue([] { Out(control::Output::kShow, "GATE: Probíhající akce přerušena."); });
}

void ReceiveNow() {
    Record("ReceiveNow");
    Enqueue([] { Out(control::Output::kShow, "GATE: Příjem zahájen."); });
}

void ShowActiveQueueStatus() {
    Record("ShowActiveQueueStatus");
    // The counts are taken when the closure runs on the gateway thread, not when the command is
    // given.
    Enqueue([] {
        common::TDateTime oldest = 0;
        Out(control::Output::kShow, "GATE: Ve frontě čeká " + std::to_string(FaxesWaitingDelayed()) + " faxů, " +
                                        std::to_string(InternetFaxesWaiting(oldest)) + " internetových faxů.");
    });
}

void ResetCore() {
    {
        std::lock_guard lock(C().mu);
        // First phase: wakes a running loop and makes it end; released stays true, so a loop that
        // has not yet woken still ends after exitRequested is cleared below.
        C().released = true;
        C().exitRequested = true;
        C().cv.notify_all();
    }
    std::lock_guard lock(C().mu);
    C().exitRequested = false;
    C().ignoreExit = false;
    C().work.clear();
    C().show = nullptr;
    C().write = nullptr;
    C().error = nullptr;
    C().dialUp = nullptr;
    C().tapiBusy = nullptr;
    C().mainHwnd = 0;
    C().args.clear();
    C().wakeups = 0;
}

namespace control {

bool Running() {
    std::lock_guard lock(C().mu);
    return C().running;
}

bool RunOnGateThread(std::function<void()> fn) { return Enqueue(std::move(fn)); }

bool Emit(Output output, std::string text) {
    return Enqueue([output, text = std::move(text)] { Out(output, text); });
}

std::optional<bool> AskDialUpQuery() { return Ask(true); }
std::optional<bool> AskTAPIBusyQuery() { return Ask(false); }

void IgnoreExitGate(bool ignore) {
    std::lock_guard lock(C().mu);
    C().ignoreExit = ignore;
    // Notifying lets an ExitGate that was being ignored take effect as soon as the flag is
    // cleared.
    C().cv.notify_all();
}

void ReleaseHungCore() {
    std::lock_guard lock(C().mu);
    C().released = true;
    C().cv.notify_all();
}

std::vector<std::string> LastArguments() {
    std::lock_guard lock(C().mu);
    return C().args;
}

WindowHandle MainHwnd() {
    std::lock_guard lock(C().mu);
    return C().mainHwnd;
}

int Wakeups() {
    std::lock_guard lock(C().mu);
    return C().wakeups;
}

}  // namespace control
}  // namespace gwcore
