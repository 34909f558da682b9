/*
 * Tests the window and message emulation: each window belongs to the thread that created it, and
 * posted, sent and timer messages reach its window procedure through that thread's message loop.
 * WindowThread supplies such an owner thread for tests that send from the main thread, while other
 * tests create windows on the test thread and pump its queue themselves. The cases cover
 * cross-thread sends with results and timeouts, sends in both directions, timers, filtering and
 * quit handling, and windows whose thread has ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "compat/win/system.h"
#include "compat/win/window.h"

using namespace win;

namespace {

// A thread with a window and a message loop, as the server's main thread has.
class WindowThread {
public:
    // The constructor blocks on the future until the new thread has created its window, so hwnd()
    // and tid() are set on return, and the lambda uses its references to cls, title and ready only
    // while the constructor is still waiting.
    explicit WindowThread(WndProc proc, std::string cls = "TForm1", std::string title = "Test") {
        std::promise<std::pair<HWND, DWORD>> ready;
        thread_ = std::thread([&, proc = std::move(proc)] {
            HWND h = CreateWindow(cls, title, proc);
            ready.set_value({h, GetCurrentThreadId()});
            MSG m;
            // GetMessage returns 0 on WM_QUIT, and that message's wParam becomes exitCode_.
            while (GetMessage(&m) > 0) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            exitCode_ = static_cast<int>(m.wParam);
        });
        std::tie(hwnd_, tid_) = ready.get_future().get();
    }
    ~WindowThread() { Stop(); }
    // Posting WM_QUIT to the owner thread ends its loop; the joinable() check keeps a second call,
    // or a call after Join, from posting and joining again.
    void Stop() {
        if (thread_.joinable()) {
            PostThreadMessage(tid_, WM_QUIT, 0, 0);
            thread_.join();
        }
    }
    // Join posts no WM_QUIT, so it waits until the window procedure itself quits the loop.
    void Join() { thread_.join(); }
    HWND hwnd() const { return hwnd_; }
    DWORD tid() const { return tid_; }
    int exitCode() const { return exitCode_; }

private:
    std::thread thread_;
    HWND hwnd_ = 0;
    DWORD tid_ = 0;
    // Stays -1 until the loop ends.
    int exitCode_ = -1;
};

}  // namespace

// 4 * 1000 + 2 gives 4002, and the procedure must have run on the owner thread rather than the
// sender's.
TEST(Window, SendMessageAcrossThreadsRunsOnOwnerAndReturnsResult) {
    std::atomic<DWORD> ranOn{0};
    WindowThread owner([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_USER + 1) {
            ranOn = GetCurrentThreadId();
            return static_cast<LRESULT>(w) * 1000 + l;
        }
        return DefWindowProc(h, msg, w, l);
    });
    EXPECT_EQ(SendMessage(owner.hwnd(), WM_USER + 1, 4, 2), 4002);
    EXPECT_EQ(ranOn.load(), owner.tid());
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());
    LRESULT r = 0;
    // A nonzero return means the call finished in time, and the result arrives through r.
    EXPECT_NE(SendMessageTimeout(owner.hwnd(), WM_USER + 1, 1, 1, SMTO_NORMAL, 2000, &r), 0);
    EXPECT_EQ(r, 1001);
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(owner.hwnd(), &pid), owner.tid());
    EXPECT_EQ(pid, GetCurrentProcessId());
}

// The owner is kept busy inside one message, so a timed send cannot be handled within 50 ms.
TEST(Window, SendMessageTimeoutToBusyThreadFailsAndIsWithdrawn) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    std::atomic<int> lateCalls{0};
    WindowThread owner([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_USER + 10) {
            busy.set_value();
            released.wait();  // the owner is stuck in a long piece of work
            return 0;
        }
        if (msg == 0x1402) {
            ++lateCalls;
            return 1;
        }
        return DefWindowProc(h, msg, w, l);
    });
    ASSERT_TRUE(PostMessage(owner.hwnd(), WM_USER + 10, 0, 0));
    // Waiting on busy ensures the owner is inside the long message before the timed send starts.
    busy.get_future().wait();
    LRESULT r = 77;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeout(owner.hwnd(), 0x1402, 0, 0, SMTO_NORMAL, 50, &r), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // On timeout the result is cleared to 0 and the last error is set to ERROR_TIMEOUT.
    EXPECT_EQ(r, 0);
    release.set_value();
    // Once free, the owner answers again; the withdrawn call was never run.
    EXPECT_EQ(SendMessage(owner.hwnd(), 0x1402, 0, 0), 1);
    // The single call came from the send after release, so the timed-out message was dropped, not
    // run late.
    EXPECT_EQ(lateCalls.load(), 1);
}

// While the main thread waits for its own send, it handles the send coming back: 3 * 10 + 1 is 31,
// doubled to 62.
TEST(Window, ThreadsSendingToEachOtherDoNotDeadlock) {
    HWND mine = CreateWindow("Main", "main", [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_USER + 2) return static_cast<LRESULT>(w) + 1;
        return DefWindowProc(h, msg, w, l);
    });
    ASSERT_NE(mine, 0u);
    WindowThread other([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // Asks back the thread that is waiting for this very answer.
        if (msg == WM_USER + 1) return SendMessage(mine, WM_USER + 2, w * 10, 0) * 2;
        return DefWindowProc(h, msg, w, l);
    });
    EXPECT_EQ(SendMessage(other.hwnd(), WM_USER + 1, 3, 0), 62);
    EXPECT_TRUE(DestroyWindow(mine));
}

TEST(Window, TimersFireThroughTheQueue) {
    std::vector<UINT> seen;
    int ticks = 0;
    HWND h = CreateWindow("TForm1", "timer", [&](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_TIMER && w == 7 && ++ticks == 3) {
            KillTimer(hwnd, 7);
            PostQuitMessage(5);
        }
        return DefWindowProc(hwnd, msg, w, l);
    });
    // A window timer returns its own id, 7.
    ASSERT_EQ(SetTimer(h, 7, 5), 7u);
    int threadTicks = 0;
    // A thread timer with no window gets a new nonzero id and runs its callback when dispatched.
    const UINT_PTR threadTimer = SetTimer(0, 0, 5, [&](HWND, UINT_PTR, DWORD) { ++threadTicks; });
    ASSERT_NE(threadTimer, 0u);
    MSG m;
    // The loop ends after the third tick of the window timer posts quit with code 5.
    while (GetMessage(&m) > 0) {
        seen.push_back(m.message);
        DispatchMessage(&m);
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(seen.empty());
    // Every message the loop saw was WM_TIMER.
    for (UINT s : seen) EXPECT_EQ(s, WM_TIMER);
    EXPECT_TRUE(KillTimer(0, threadTimer));
    // Timer 7 was already killed inside the procedure, so killing it again fails.
    EXPECT_FALSE(KillTimer(h, 7));
    // Killed timers deliver nothing more.
    EXPECT_FALSE(WaitMessage(std::chrono::milliseconds(30)));
    EXPECT_TRUE(DestroyWindow(h));
}

// Checks FindWindow matching, that a handle carries the process id in its upper 32 bits, and how
// peek filters, posting order and a pending quit work together.
TEST(Window, PostingOrderFiltersQuitAndFind) {
    std::vector<std::pair<UINT, WPARAM>> got;
    bool destroyed = false;
    HWND a = CreateWindow("TForm1", "MailVyx Messaging Server", [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_DESTROY) destroyed = true;
        if (msg >= WM_USER) got.emplace_back(msg, w);
        return DefWindowProc(h, msg, w, l);
    });
    HWND b = CreateWindow("Other", "x", [](HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(h, msg, w, l); });
    // Class and title match without regard to case.
    EXPECT_EQ(FindWindow("tform1", "MAILVYX Messaging Server"), a);
    // Giving no class lets any class match.
    EXPECT_EQ(FindWindow(std::nullopt, "x"), b);
    EXPECT_EQ(FindWindow("TForm1", "VyxPro Messaging Server"), 0u);
    EXPECT_EQ(a >> 32, static_cast<HWND>(GetCurrentProcessId()));
    EXPECT_NE(a, b);

    ASSERT_TRUE(PostMessage(a, WM_USER + 100, 1, 0));
    ASSERT_TRUE(PostMessage(b, WM_USER + 5, 0, 0));
    ASSERT_TRUE(PostMessage(a, WM_USER + 101, 2, 0));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), 0x921, 0, 0));
    MSG m;
    // Only b's messages first.
    ASSERT_TRUE(PeekMessage(&m, b));
    EXPECT_EQ(m.message, WM_USER + 5);
    EXPECT_FALSE(PeekMessage(&m, b));
    // The range filter finds the thread message, and PM_NOREMOVE leaves it queued.
    ASSERT_TRUE(PeekMessage(&m, 0, 0x900, 0x9FF, PM_NOREMOVE));
    EXPECT_EQ(m.message, 0x921u);
    PostQuitMessage(3);
    // Pending messages are dispatched in posting order, and false reports that the quit was seen.
    EXPECT_FALSE(ProcessPendingMessages());
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 100, 1}, {WM_USER + 101, 2}}));
    // The quit stays retrievable, so GetMessage still returns 0 with its code, 3.
    EXPECT_EQ(GetMessage(&m), 0);
    EXPECT_EQ(m.wParam, 3u);

    // DefWindowProc turns WM_CLOSE into destroying the window, which delivers WM_DESTROY.
    SendMessage(a, WM_CLOSE, 0, 0);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // A send to a destroyed window returns 0.
    EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
    // A thread id with no message queue is refused.
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_TRUE(DestroyWindow(b));
}

// The creating thread ends at once, so the window is gone, and sends return 0 right away instead
// of waiting for a loop that never runs.
TEST(Window, SendToWindowOfEndedThreadDoesNotHang) {
    HWND h = 0;
    std::thread([&] { h = CreateWindow("Gone", "gone", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 9; }); })
        .join();
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    LRESULT r = 0;
    EXPECT_EQ(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 100, &r), 0);
}

TEST(Window, StoppedLoopEndsWithQuitCode) {
    WindowThread t([](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_USER) PostQuitMessage(42);
        return DefWindowProc(h, msg, w, l);
    });
    ASSERT_TRUE(PostMessage(t.hwnd(), WM_USER, 0, 0));
    t.Join();
    EXPECT_EQ(t.exitCode(), 42);
}
