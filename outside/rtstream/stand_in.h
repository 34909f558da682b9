#pragma once
// What every outside stand-in of this library shares: notifications to the caller's window, and the
// control surface that tests (and the engine's own tests) use where no real resource stands behind an
// operation: the calls made in order, results set in advance, notifications injected.
//
// Notifications are window messages, posted with the window system's PostMessage to the window the
// caller named. Tests may put a posting function of their own in its place.
// Texts posted with a message stay valid for the next kTextsKept posts of this library (the receiver
// only reads them while it handles the message).
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace rtstream {

using WindowHandle = win::HWND;
using PostFn = std::function<bool(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                  std::intptr_t lParam)>;

inline constexpr std::size_t kTextsKept = 1024;

// nullptr restores PostMessage.
void SetPostMessage(PostFn post);
// False when the message could not be posted (no such window) or the receiver refused.
bool Post(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
// Posts a text that the library keeps alive; lParam is its NUL-terminated address.
bool PostText(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text);

namespace control {
// Every operation of the library appends "Name(arg,arg,...)" here, in call order.
std::vector<std::string> Calls();
void ClearCalls();
// The next call of `op` returns `result` instead of what the stand-in would answer; several queue up.
void SetNextResult(std::string_view op, std::int64_t result);
void ClearResults();
// Posts a notification as the library would (a non-empty text is kept alive and passed as lParam;
// an empty one passes `lParam`).
bool InjectNotification(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text,
                        std::intptr_t lParam = 0);
}  // namespace control

// Used by the library's operations.
void RecordCall(std::string call);
// RecordCall of "name(a,b,...)".
template <class... Args>
void Record(std::string_view name, const Args&... args) {
    std::ostringstream out;
    out << name << '(';
    bool first = true;
    ((out << (first ? "" : ",") << args, first = false), ...);
    out << ')';
    RecordCall(out.str());
}
std::optional<std::int64_t> TakeResult(std::string_view op);
// Forgets calls, results and kept texts (the post binding stays).
void ResetStandIn();

}  // namespace rtstream
