#pragma once
// The notification target of a session. Where a client once registered a window and a message
// number, it registers a callback here and gets a handle for it; the store then "sends" its message
// to that handle, which runs the callback synchronously on the sending thread. Handle -1 is none.
#include <cstdint>
#include <functional>
#include <string>

namespace wmcore {

using NotifyHandle = std::intptr_t;
inline constexpr NotifyHandle kNoNotifyWindow = -1;

// (message, wParam, lParam). For a status text lParam points at the zero-terminated text.
using NotifyProc = std::function<void(std::uint16_t message, std::uint16_t wParam, std::intptr_t lParam)>;

NotifyHandle RegisterNotifyProc(NotifyProc proc);
void UnregisterNotifyProc(NotifyHandle handle);

void wmSetNotifyWindow(NotifyHandle window, std::uint16_t message);
NotifyHandle wmGetNotifyWindow();
std::uint16_t wmGetNotifyMessage();
// Delivers a message to a registered handle; false when the handle is none or unknown.
bool SendNotifyMessage(NotifyHandle window, std::uint16_t message, std::uint16_t wParam, std::intptr_t lParam);

void ResetNotify();

}  // namespace wmcore
