/*
 * Waits while pumping the thread's message queue, with one dispatched message and one 10 ms sleep
 * per step.
 */
#include "engine/message_pump.h"

#include "common/clock.h"
#include "compat/win/window.h"

namespace engine {

void DispatchPendingMessages(int ms) {
    // Zero or negative ms returns at once; 25 ms runs three steps and so waits 30 ms.
    while (ms > 0) {
        win::MSG msg{};
        if (win::PeekMessage(&msg, 0, 0, 0, win::PM_REMOVE)) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
        common::GetClock().Sleep(std::chrono::milliseconds(10));
        ms -= 10;
    }
}

}  // namespace engine
