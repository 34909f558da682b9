#pragma once
// Notifications to the caller's window. The library posts its messages (wParam = kind, lParam = text
// or record) through one process-wide posting function; the engine binds it to the window system's
// PostMessage, tests bind it to a queue of their own. Without a binding a notification is dropped.
#include <cstdint>
#include <functional>

namespace mailxfer {

using WindowHandle = std::uintptr_t;
using PostFn = std::function<bool(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                  std::intptr_t lParam)>;

void SetPostMessage(PostFn post);
// Posts through the bound function; false when none is bound or it refused.
bool Post(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace mailxfer
