/*
 * Keeps one process-wide table of notification callbacks keyed by handle, together with the
 * session's chosen target handle and message number, all behind one mutex. RegisterNotifyProc
 * hands out increasing handles, and SendNotifyMessage looks a handle up and runs its callback on
 * the caller's thread.
 */
#include "outside/wmcore/notify.h"

#include <map>
#include <mutex>

namespace wmcore {
namespace {

struct NotifyState {
    std::mutex mu;
    std::map<NotifyHandle, NotifyProc> procs;
    // Handles start at 0x1000 and only grow, and ResetNotify leaves this counter alone, so a
    // handle is never handed out twice in one process.
    NotifyHandle next = 0x1000;
    NotifyHandle window = kNoNotifyWindow;
    std::uint16_t message = 0;
};

NotifyState& State() {
    static NotifyState s;
    return s;
}

}  // namespace

NotifyHandle RegisterNotifyProc(NotifyProc proc) {
    std::lock_guard lock(State().mu);
    const NotifyHandle h = State().next++;
    State().procs[h] = std::move(proc);
    return h;
}

void UnregisterNotifyProc(NotifyHandle handle) {
    std::lock_guard lock(State().mu);
    State().procs.erase(handle);
}

void wmSetNotifyWindow(NotifyHandle window, std::uint16_t message) {
    std::lock_guard lock(State().mu);
    State().window = window;
    State().message = message;
}

NotifyHandle wmGetNotifyWindow() {
    std::lock_guard lock(State().mu);
    return State().window;
}

std::uint16_t wmGetNotifyMessage() {
    std::lock_guard lock(State().mu);
    return State().message;
}

bool SendNotifyMessage(NotifyHandle window, std::uint16_t message, std::uint16_t wParam, std::intptr_t lParam) {
    NotifyProc proc;
    {
        std::lock_guard lock(State().mu);
        auto it = State().procs.find(window);
        if (window == kNoNotifyWindow || it == State().procs.end()) return false;
        // The callback is copied out so that it survives an UnregisterNotifyProc made while it
        // runs.
        proc = it->second;
    }
    // Run outside the lock: the callback may call back into the store.
    proc(message, wParam, lParam);
    return true;
}

void ResetNotify() {
    std::lock_guard lock(State().mu);
    State().procs.clear();
    State().window = kNoNotifyWindow;
    State().message = 0;
}

}  // namespace wmcore
