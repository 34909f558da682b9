/*
 * Emulates Win32 windows, message queues and timers inside one process. A process-wide Registry
 * maps handles to Window records and thread ids to per-thread ThreadQueue objects. Each thread's
 * queue is made lazily by Current and taken down by the thread_local QueueHolder. Posting appends
 * to a queue and wakes its condition variable. A SendMessage across threads queues a SentCall on
 * the owner's queue and waits on the sender's own queue until Complete marks it done. Fetch is the
 * single wait loop behind GetMessage, PeekMessage and WaitMessage; on each look it checks sent
 * calls first, then posted messages, then a pending quit, then due timers.
 */
#include "compat/win/window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "compat/win/fold.h"
#include "compat/win/system.h"

namespace win {
namespace {

using SteadyClock = std::chrono::steady_clock;
// SMTO_ABORTIFHUNG measures this against the owner queue's lastLook.
constexpr auto kHungAfter = std::chrono::seconds(5);

struct ThreadQueue;

// A SendMessage from another thread, waiting in the owner's queue.
struct SentCall {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;  // guarded by the sender's queue mutex
    // Holds the sender's queue alive so Complete can lock and notify it even after the sending
    // thread's holder has let go.
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds elapse;
    TimerProc proc;
    // The next firing time; a removed WM_TIMER moves it to now plus elapse.
    SteadyClock::time_point due;
};

struct ThreadQueue {
    DWORD tid = 0;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentCall>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    // Starts at creation time, so a queue that has never been looked at counts as hung only 5
    // seconds after it was made.
    SteadyClock::time_point lastLook = SteadyClock::now();
};

struct Window {
    std::string className, title;
    // Shared so that a Window copied out by FindWin keeps its procedure alive while it runs, even
    // if SetWindowProc replaces it meanwhile.
    std::shared_ptr<const WndProc> proc;
    DWORD tid = 0;
    // Weak so that a window record does not keep a finished thread's queue alive; lock() then
    // yields null.
    std::weak_ptr<ThreadQueue> owner;
};

struct Registry {
    std::mutex mu;
    std::map<HWND, Window> windows;  // by handle, so in order of creation
    std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    std::uint32_t nextSerial = 1;
    UINT_PTR nextTimerId = 1;
};

Registry& Reg() {
    static Registry* r = new Registry;  // outlives the thread-exit cleanups of every thread
    return *r;
}

// The result and flag are set under the sender's mutex, which is the one the sender waits with;
// the notify comes after the unlock.
void Complete(const std::shared_ptr<SentCall>& call, LRESULT result) {
    {
        std::lock_guard lock(call->sender->mu);
        call->result = result;
        call->done = true;
    }
    call->sender->cv.notify_all();
}

// The calling thread's queue, made on first use and taken down when the thread ends: its windows are
// forgotten and every SendMessage still waiting on it is answered with 0.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> q;
    ~QueueHolder() {
        // A thread that never touched its queue has nothing to take down.
        if (!q) return;
        {
            std::lock_guard lock(Reg().mu);
            Reg().queues.erase(q->tid);
            // The thread's windows are simply dropped; no WM_DESTROY is sent.
            for (auto it = Reg().windows.begin(); it != Reg().windows.end();)
                it = it->second.tid == q->tid ? Reg().windows.erase(it) : std::next(it);
        }
        std::deque<std::shared_ptr<SentCall>> pending;
        {
            std::lock_guard lock(q->mu);
            pending.swap(q->sent);
            q->timers.clear();
        }
        // Answered outside the lock, because Complete locks each sender's own mutex.
        for (auto& c : pending) Complete(c, 0);
    }
};

thread_local QueueHolder holder;
// A counter rather than a flag, so nested sent calls leave InSendMessage true until the outermost
// one returns.
thread_local int inSendDepth = 0;

ThreadQueue& Current() {
    if (!holder.q) {
        auto q = std::make_shared<ThreadQueue>();
        q->tid = GetCurrentThreadId();
        std::lock_guard lock(Reg().mu);
        Reg().queues[q->tid] = q;
        holder.q = std::move(q);
    }
    return *holder.q;
}

// Always returns false. Callers that return a number pair it with the comma operator, as in
// "return Fail(e), 0".
bool Fail(LONG err) {
    SetLastError(static_cast<DWORD>(err));
    return false;
}

std::optional<Window> FindWin(HWND hwnd) {
    std::lock_guard lock(Reg().mu);
    auto it = Reg().windows.find(hwnd);
    if (it == Reg().windows.end()) return std::nullopt;
    // Returns a copy so the caller can use it without holding the registry lock.
    return it->second;
}

// Exceptions never leave a window procedure: the message counts as handled with 0.
LRESULT CallProc(const WndProc& proc, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    try {
        return proc(hwnd, msg, w, l);
    } catch (...) {
        return 0;
    }
}

void RunSent(const std::shared_ptr<SentCall>& call) {
    LRESULT r = 0;
    auto w = FindWin(call->hwnd);
    // If the window is gone or now belongs to another thread, the call is still completed with 0,
    // so the sender never waits forever.
    if (w && w->tid == GetCurrentThreadId()) {
        ++inSendDepth;
        r = CallProc(*w->proc, call->hwnd, call->msg, call->wParam, call->lParam);
        --inSendDepth;
    }
    Complete(call, r);
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    // A range of 0 to 0 means no message filter.
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

enum class Got { kNone, kMessage, kQuit };

// One look at the queue with the lock held; sent calls are handed out through `sentOut`.
Got Look(ThreadQueue& q, MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove,
         std::shared_ptr<SentCall>& sentOut) {
    const auto now = SteadyClock::now();
    q.lastLook = now;
    // Sent calls come before everything else. They are handed out to be run outside the lock;
    // kNone together with a set sentOut tells Fetch to loop again.
    if (!q.sent.empty()) {
        sentOut = q.sent.front();
        q.sent.pop_front();
        return Got::kNone;
    }
    // Posted messages are scanned in order and the first match is taken; messages that do not
    // match keep their place.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        if (out) *out = *it;
        const bool quit = it->message == WM_QUIT;
        // The message was already copied out, and the iterator is not used after the erase.
        if (remove) q.posted.erase(it);
        return quit ? Got::kQuit : Got::kMessage;
    }
    // The quit flag is reported only when no matching posted message remains and the filter admits
    // WM_QUIT. Without remove the flag stays set.
    if (q.quit && ((lo == 0 && hi == 0) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
        if (out) *out = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount()};
        if (remove) q.quit = false;
        return Got::kQuit;
    }
    // Only the first due timer is reported. Removing it sets the timer's next due time to now plus
    // elapse, so a timer that is late by several periods gives one WM_TIMER, not a burst.
    for (auto& t : q.timers) {
        if (t.due > now) continue;
        MSG m{t.hwnd, WM_TIMER, t.id, 0, GetTickCount()};
        if (!Matches(m, hwnd, lo, hi)) continue;
        if (out) *out = m;
        if (remove) t.due = now + t.elapse;
        return Got::kMessage;
    }
    return Got::kNone;
}

std::optional<SteadyClock::time_point> NextTimer(const ThreadQueue& q) {
    // With no timers the result is nothing, and Fetch then waits without a time limit.
    std::optional<SteadyClock::time_point> next;
    for (const auto& t : q.timers)
        if (!next || t.due < *next) next = t.due;
    return next;
}

// Waits for a message of the calling thread up to `deadline`, answering sent calls meanwhile.
Got Fetch(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove, std::optional<SteadyClock::time_point> deadline) {
    ThreadQueue& q = Current();
    std::unique_lock lock(q.mu);
    for (;;) {
        std::shared_ptr<SentCall> sent;
        const Got got = Look(q, out, hwnd, lo, hi, remove, sent);
        if (sent) {
            // The lock is released while the procedure runs, so other threads can still post or
            // send to this queue.
            lock.unlock();
            RunSent(sent);
            lock.lock();
            continue;
        }
        if (got != Got::kNone) return got;
        auto wakeAt = NextTimer(q);
        // Wakes at the earlier of the next timer and the deadline. With a timer due in 30 ms and a
        // deadline in 10 ms, the wait ends at 10 ms.
        if (deadline && (!wakeAt || *deadline < *wakeAt)) wakeAt = deadline;
        // Checked after a look, so PeekMessage, whose deadline is now, makes exactly one look.
        if (deadline && SteadyClock::now() >= *deadline) return Got::kNone;
        // The wait can end early or without cause; the loop then simply looks again.
        if (wakeAt)
            q.cv.wait_until(lock, *wakeAt);
        else
            q.cv.wait(lock);
    }
}

std::shared_ptr<ThreadQueue> OwnerQueue(HWND hwnd) {
    auto w = FindWin(hwnd);
    return w ? w->owner.lock() : nullptr;
}

void Post(ThreadQueue& q, const MSG& m) {
    {
        std::lock_guard lock(q.mu);
        q.posted.push_back(m);
    }
    q.cv.notify_all();
}

}  // namespace

HWND CreateWindow(std::string_view className, std::string_view title, WndProc proc) {
    // An empty procedure is refused with ERROR_INVALID_PARAMETER.
    if (!proc) return Fail(ERROR_INVALID_PARAMETER), 0;
    ThreadQueue& q = Current();
    HWND h;
    {
        std::lock_guard lock(Reg().mu);
        // Process id 1234 with serial 1 gives 0x000004D200000001.
        h = (static_cast<HWND>(::getpid()) << 32) | Reg().nextSerial++;
        Window w;
        w.className = std::string(className);
        w.title = std::string(title);
        w.proc = std::make_shared<const WndProc>(std::move(proc));
        w.tid = q.tid;
        // holder.q is set, because Current ran above.
        w.owner = holder.q;
        Reg().windows.emplace(h, std::move(w));
    }
    // The window is registered first so that its procedure can use the handle during WM_CREATE. A
    // result of -1 undoes the creation without sending WM_DESTROY.
    if (SendMessage(h, WM_CREATE, 0, 0) == -1) {
        std::lock_guard lock(Reg().mu);
        Reg().windows.erase(h);
        return 0;
    }
    return h;
}

bool DestroyWindow(HWND hwnd) {
    auto w = FindWin(hwnd);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (w->tid != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
    // WM_DESTROY arrives while the handle is still registered, so the procedure can still query
    // the window.
    CallProc(*w->proc, hwnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard lock(Reg().mu);
        Reg().windows.erase(hwnd);
    }
    // The caller is the owner thread, so this is the owner's queue; its timers and queued messages
    // for the window are dropped.
    ThreadQueue& q = Current();
    std::lock_guard lock(q.mu);
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    return true;
}

bool IsWindow(HWND hwnd) { return FindWin(hwnd).has_value(); }

bool SetWindowText(HWND hwnd, std::string_view title) {
    std::lock_guard lock(Reg().mu);
    auto it = Reg().windows.find(hwnd);
    if (it == Reg().windows.end()) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    it->second.title = std::string(title);
    return true;
}

std::string GetWindowText(HWND hwnd) {
    auto w = FindWin(hwnd);
    return w ? w->title : std::string();
}

std::string GetClassName(HWND hwnd) {
    auto w = FindWin(hwnd);
    return w ? w->className : std::string();
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    auto w = FindWin(hwnd);
    if (!w) return 0;
    // The process id is taken from the handle's high half rather than being stored.
    if (processId) *processId = static_cast<DWORD>(hwnd >> 32);
    return w->tid;
}

HWND FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> title) {
    std::lock_guard lock(Reg().mu);
    for (const auto& [h, w] : Reg().windows) {
        if (className && !className->empty() && !EqualsNoCase(w.className, *className)) continue;
        if (title && !title->empty() && !EqualsNoCase(w.title, *title)) continue;
        // The map is ordered by handle, so the earliest-created living window that matches wins.
        return h;
    }
    return 0;
}

std::vector<HWND> EnumWindows() {
    std::vector<HWND> out;
    std::lock_guard lock(Reg().mu);
    for (const auto& [h, w] : Reg().windows) out.push_back(h);
    return out;
}

WndProc SetWindowProc(HWND hwnd, WndProc proc) {
    std::lock_guard lock(Reg().mu);
    auto it = Reg().windows.find(hwnd);
    // An empty new procedure is refused: the old one stays and null is returned.
    if (it == Reg().windows.end() || !proc) return nullptr;
    WndProc old = *it->second.proc;
    it->second.proc = std::make_shared<const WndProc>(std::move(proc));
    return old;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const MSG m{hwnd, msg, wParam, lParam, GetTickCount()};
    // hwnd 0 posts to the caller's own queue, making that queue if needed.
    if (hwnd == 0) {
        Post(Current(), m);
        return true;
    }
    auto q = OwnerQueue(hwnd);
    if (!q) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    Post(*q, m);
    return true;
}

bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(Reg().mu);
        auto it = Reg().queues.find(threadId);
        // The queue may already be gone if its thread has ended.
        if (it != Reg().queues.end()) q = it->second.lock();
    }
    if (!q) return Fail(ERROR_INVALID_THREAD_ID);
    Post(*q, MSG{0, msg, wParam, lParam, GetTickCount()});
    return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // 0xFFFFFFFF means no time-out; on failure the result stays 0.
    SendMessageTimeout(hwnd, msg, wParam, lParam, SMTO_NORMAL, 0xFFFFFFFF, &result);
    return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           LRESULT* result) {
    if (result) *result = 0;
    auto w = FindWin(hwnd);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE), 0;
    // A send on the owner thread calls the procedure directly without queuing, so sends from
    // inside a procedure re-enter it.
    if (w->tid == GetCurrentThreadId()) {
        const LRESULT r = CallProc(*w->proc, hwnd, msg, wParam, lParam);
        if (result) *result = r;
        return 1;
    }
    auto owner = w->owner.lock();
    if (!owner) return Fail(ERROR_INVALID_WINDOW_HANDLE), 0;
    ThreadQueue& self = Current();
    auto call = std::make_shared<SentCall>();
    *call = SentCall{hwnd, msg, wParam, lParam, 0, false, holder.q};
    {
        std::lock_guard lock(owner->mu);
        // The hung check and the enqueue happen under the same lock, so lastLook cannot move
        // between them.
        if ((flags & SMTO_ABORTIFHUNG) && SteadyClock::now() - owner->lastLook > kHungAfter)
            return Fail(ERROR_TIMEOUT), 0;
        owner->sent.push_back(call);
    }
    owner->cv.notify_all();

    const bool forever = timeoutMs == 0xFFFFFFFF;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(self.mu);
    // Complete notifies this queue's condition variable, which ends the wait.
    while (!call->done) {
        // Answer calls sent to this thread meanwhile, so two threads sending to each other go on.
        if (!(flags & SMTO_BLOCK) && !self.sent.empty()) {
            auto incoming = self.sent.front();
            self.sent.pop_front();
            lock.unlock();
            RunSent(incoming);
            lock.lock();
            continue;
        }
        if (forever) {
            self.cv.wait(lock);
        } else if (self.cv.wait_until(lock, deadline) == std::cv_status::timeout && !call->done) {
            break;
        }
    }
    if (call->done) {
        if (result) *result = call->result;
        return 1;
    }
    lock.unlock();
    // Withdraw the call if the owner has not taken it yet; once begun it runs to its end unheard.
    {
        std::lock_guard ownerLock(owner->mu);
        // Does nothing if the owner has already taken the call; its result is then dropped.
        std::erase(owner->sent, call);
    }
    return Fail(ERROR_TIMEOUT), 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TimerProc proc) {
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        q = OwnerQueue(hwnd);
        if (!q) return Fail(ERROR_INVALID_WINDOW_HANDLE), 0;
    } else {
        // Makes sure holder.q exists.
        Current();
        q = holder.q;
    }
    // 0 ms is treated as 1 ms.
    const auto elapse = std::chrono::milliseconds(elapseMs == 0 ? 1 : elapseMs);
    {
        std::lock_guard lock(q->mu);
        if (!hwnd) {
            // A windowless timer keeps its id only when a windowless timer with that id already
            // exists; otherwise it gets a fresh id from the shared counter. SetTimer(0, 0, ...)
            // thus makes a new timer, and passing the returned id back restarts that timer.
            const bool known = id && std::any_of(q->timers.begin(), q->timers.end(),
                                                 [&](const Timer& t) { return !t.hwnd && t.id == id; });
            if (!known) {
                std::lock_guard regLock(Reg().mu);
                id = Reg().nextTimerId++;
            }
        }
        // Removes any earlier timer with the same window and id, so a restart leaves one entry.
        std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        q->timers.push_back(Timer{hwnd, id, elapse, std::move(proc), SteadyClock::now() + elapse});
    }
    // Wakes a waiting Fetch so that it works out its wake time again.
    q->cv.notify_all();
    return id;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        q = OwnerQueue(hwnd);
    } else {
        Current();
        q = holder.q;
    }
    if (!q) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    std::lock_guard lock(q->mu);
    const auto n = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // When no timer matches, the last error is ERROR_INVALID_PARAMETER.
    return n > 0 ? true : Fail(ERROR_INVALID_PARAMETER);
}

int GetMessage(MSG* msg, HWND hwnd, UINT msgMin, UINT msgMax) {
    if (!msg) return Fail(ERROR_INVALID_PARAMETER), -1;
    // No deadline, so this blocks until a message or a quit arrives.
    const Got got = Fetch(msg, hwnd, msgMin, msgMax, true, std::nullopt);
    return got == Got::kQuit ? 0 : 1;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT removeFlags) {
    return Fetch(msg, hwnd, msgMin, msgMax, (removeFlags & PM_REMOVE) != 0, SteadyClock::now()) != Got::kNone;
}

LRESULT DispatchMessage(const MSG* msg) {
    // Thread messages other than WM_TIMER are not dispatched.
    if (!msg || (!msg->hwnd && msg->message != WM_TIMER)) return 0;
    if (msg->message == WM_TIMER) {
        TimerProc proc;
        {
            ThreadQueue& q = Current();
            std::lock_guard lock(q.mu);
            for (const auto& t : q.timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam) proc = t.proc;
        }
        // The TimerProc takes the place of the window procedure, and any exception it throws is
        // swallowed.
        if (proc) {
            try {
                proc(msg->hwnd, msg->wParam, msg->time);
            } catch (...) {
            }
            return 0;
        }
        // A windowless timer without a TimerProc has nowhere to go.
        if (!msg->hwnd) return 0;
    }
    auto w = FindWin(msg->hwnd);
    // Only the owner thread dispatches to a window.
    if (!w || w->tid != GetCurrentThreadId()) return 0;
    return CallProc(*w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    ThreadQueue& q = Current();
    {
        std::lock_guard lock(q.mu);
        // The quit is a flag rather than a queued message, so Look reports it only after matching
        // posted messages.
        q.quit = true;
        q.quitCode = exitCode;
    }
    q.cv.notify_all();
}

bool WaitMessage(std::optional<std::chrono::milliseconds> timeout) {
    std::optional<SteadyClock::time_point> deadline;
    if (timeout) deadline = SteadyClock::now() + *timeout;
    // Neither copies nor removes anything, so the ready message stays queued.
    return Fetch(nullptr, 0, 0, 0, false, deadline) != Got::kNone;
}

bool ProcessPendingMessages() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Set again so that an outer GetMessage loop still sees it.
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

bool InSendMessage() { return inSendDepth > 0; }

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    // From a thread that does not own the window, DestroyWindow refuses, and this still returns 0.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
    }
}

}  // namespace win
