#pragma once
// Test helper: a fixture base that records what a library posts to the caller's window (lParam read as
// text) and lets a test wait for a number of posts. The wait has a generous safety limit only so that a
// broken build fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "outside/support/stand_in.h"

namespace outside::testing {

struct Posted {
    WindowHandle window;
    std::uint32_t msg;
    std::uintptr_t kind;
    std::string text;
};

class PostedRecorder {
protected:
    // The posting function to hand to the library's SetPostMessage.
    PostFn Recorder() {
        return [this](WindowHandle w, std::uint32_t m, std::uintptr_t k, std::intptr_t l) {
            std::lock_guard lock(mu_);
            posted_.push_back({w, m, k, l ? reinterpret_cast<const char*>(l) : ""});
            cv_.notify_all();
            return true;
        };
    }
    // True once `n` posts have arrived.
    bool WaitPosted(std::size_t n) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return posted_.size() >= n; });
    }
    std::vector<Posted> Posts() {
        std::lock_guard lock(mu_);
        return posted_;
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Posted> posted_;
};

}  // namespace outside::testing
