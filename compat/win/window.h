#pragma once
// Windows, per-thread message queues and timers. A window belongs to the thread that created it; its
// procedure is a std::function that runs on that thread only. PostMessage queues and returns;
// SendMessage calls the procedure directly on the owner thread, or queues the call and waits until the
// owner thread has processed it (meanwhile the waiting thread still answers messages sent to itself, so
// two threads sending to each other never deadlock). SendMessageTimeout gives up after its time-out
// (the call is then withdrawn if the owner has not begun it). Timers deliver WM_TIMER through the owner's
// queue, at most one pending per timer. Waits use the real monotonic clock.
//
// A window handle carries the process id in its high 32 bits and a serial number in the low half, so a
// handle names one window on the machine; FindWindow looks up the windows of this process by class and
// title.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace win {

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

using WndProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using TimerProc = std::function<void(HWND, UINT_PTR id, DWORD tickMs)>;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  // GetTickCount when queued
};

// Creates a window owned by the calling thread (its queue is created on first use). WM_CREATE is sent
// before the call returns. Returns 0 when `proc` is empty.
HWND CreateWindow(std::string_view className, std::string_view title, WndProc proc);
// Sends WM_DESTROY (on the owner thread), kills the window's timers and forgets the handle. Only the
// owner thread may destroy a window.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
bool SetWindowText(HWND hwnd, std::string_view title);
std::string GetWindowText(HWND hwnd);
std::string GetClassName(HWND hwnd);
// The owner's thread id (and process id when `processId` is given); 0 when no such window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId = nullptr);
// The first window of this process whose class and title match (each case-insensitive; nullopt or ""
// matches any).
HWND FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> title);
std::vector<HWND> EnumWindows();
// Replaces the window's procedure and returns the previous one (SetWindowLong GWL_WNDPROC).
WndProc SetWindowProc(HWND hwnd, WndProc proc);

// Queues the message for the window's owner thread. hwnd 0 posts to the calling thread's queue.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message without a window for a thread that has a queue (GetMessage/PeekMessage or
// CreateWindow were called on it); fails with ERROR_INVALID_THREAD_ID otherwise.
bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Non-zero on success with the procedure's result in `result`; 0 on time-out (last error ERROR_TIMEOUT)
// or when the window is gone (ERROR_INVALID_WINDOW_HANDLE). SMTO_ABORTIFHUNG gives up at once when the
// owner has not looked at its queue for 5 seconds.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           LRESULT* result);

// Starts or restarts a timer. With a window, `id` names the timer and is returned; without one, a new
// id is chosen and the WM_TIMER goes to the calling thread's queue. A TimerProc is called by
// DispatchMessage instead of the window procedure. Returns 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TimerProc proc = nullptr);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Waits for a message of the calling thread (messages sent from other threads are processed while
// waiting). Returns 1 for a message, 0 for WM_QUIT, -1 on an error. Filters as in Win32: hwnd 0 takes
// any; msgMin and msgMax 0 take all.
int GetMessage(MSG* msg, HWND hwnd = 0, UINT msgMin = 0, UINT msgMax = 0);
bool PeekMessage(MSG* msg, HWND hwnd = 0, UINT msgMin = 0, UINT msgMax = 0, UINT removeFlags = PM_REMOVE);
// Calls the window's procedure (or the timer's TimerProc); 0 for thread messages.
LRESULT DispatchMessage(const MSG* msg);
inline bool TranslateMessage(const MSG*) { return false; }  // no keyboard translation here
void PostQuitMessage(int exitCode);
// Waits until the calling thread's queue has something or the time-out passes; processes sent
// messages meanwhile. True when a message is ready.
bool WaitMessage(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
// Dispatches everything that is ready now (Application.ProcessMessages). Returns false when WM_QUIT
// was met (it is posted again so that the outer loop sees it).
bool ProcessPendingMessages();
// Whether the calling thread is inside the procedure of a message sent from another thread.
bool InSendMessage();

// The default handling: WM_CLOSE destroys the window, everything else returns 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace win
