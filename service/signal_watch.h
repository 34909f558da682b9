#pragma once
// SIGTERM and SIGINT as the service controls stop and shutdown. The signals are blocked in every
// thread (BlockStopSignals, first thing in main, before any thread starts) and read by one watcher
// thread, so a control is delivered on a known thread and never interrupts the engine.
#include <functional>
#include <thread>

#include "compat/win/types.h"

namespace service {

void BlockStopSignals();

class StopSignalWatcher {
public:
    using Callback = std::function<void(win::DWORD control)>;
    StopSignalWatcher() = default;
    ~StopSignalWatcher() { Stop(); }
    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

    // False when the signals cannot be watched.
    bool Start(Callback callback);
    void Stop();

private:
    int signalFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace service
