#pragma once
// Keeps the thread's window messages flowing while the caller waits: for `ms` milliseconds, in steps of
// 10 ms on the injectable clock, one waiting message is taken and dispatched per step.
namespace engine {

void DispatchPendingMessages(int ms);

}  // namespace engine
