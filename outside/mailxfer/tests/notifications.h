#pragma once
// Test helper: collects the library's posted notifications (texts copied on arrival) and lets a test
// wait for one. The wait has a generous safety limit only so that a broken build fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "outside/mailxfer/stand_in.h"

namespace mailxfer::testing {

struct Note {
    WindowHandle window;
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::string text;  // lParam read as text for the kinds that carry one
};

class Notifications {
public:
    explicit Notifications(bool textForKind1 = false) {
        SetPostMessage([this, textForKind1](WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
            Note n{w, m, wp, lp, {}};
            bool carriesText = lp != 0 && ((wp & 0xFFFF) != 1 || textForKind1) && (wp != 0 || m != 1128);
            if (carriesText) n.text = reinterpret_cast<const char*>(lp);
            std::lock_guard lock(mu_);
            notes_.push_back(std::move(n));
            cv_.notify_all();
            return true;
        });
    }
    ~Notifications() { SetPostMessage(nullptr); }

    std::optional<Note> Next() {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return !notes_.empty(); })) return std::nullopt;
        Note n = notes_.front();
        notes_.pop_front();
        return n;
    }

    std::size_t Pending() {
        std::lock_guard lock(mu_);
        return notes_.size();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Note> notes_;
};

}  // namespace mailxfer::testing
