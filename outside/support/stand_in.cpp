#include "outside/support/stand_in.h"

#include "compat/win/window.h"

namespace outside {

void StandIn::SetPostMessage(PostFn post) {
    std::lock_guard lock(mu_);
    post_ = std::move(post);
}

bool StandIn::Post(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    // The binding is copied under the lock and then called unlocked. A receiver that calls back
    // into this state, or a SetPostMessage from another thread, therefore does not block on the
    // non-recursive mu_.
    PostFn fn;
    {
        std::lock_guard lock(mu_);
        fn = post_;
    }
    try {
        // Without a window there is nobody to tell (0 would mean this thread's own queue).
        if (!fn) return window != 0 && win::PostMessage(window, msg, wParam, lParam);
        return fn(window, msg, wParam, lParam);
    } catch (...) {
        return false;  // a failing receiver must not take the library's threads down
    }
}

bool StandIn::PostText(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text) {
    const char* address;
    {
        std::lock_guard lock(mu_);
        // Each text is held through a unique_ptr, so its c_str address stays put when the deque
        // changes. Once more than kTextsKept texts are held, the oldest is dropped: the 1025th
        // post frees the first text.
        texts_.push_back(std::make_unique<std::string>(std::move(text)));
        address = texts_.back()->c_str();
        if (texts_.size() > kTextsKept) texts_.pop_front();
    }
    return Post(window, msg, wParam, reinterpret_cast<std::intptr_t>(address));
}

bool StandIn::Inject(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text,
                     std::intptr_t lParam) {
    // An empty text means nothing is kept, and lParam is passed through as given.
    if (text.empty()) return Post(window, msg, wParam, lParam);
    return PostText(window, msg, wParam, std::move(text));
}

void StandIn::RecordCall(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> StandIn::Calls() {
    std::lock_guard lock(mu_);
    return calls_;
}

void StandIn::ClearCalls() {
    std::lock_guard lock(mu_);
    calls_.clear();
}

void StandIn::SetNextResult(std::string_view op, std::int64_t result) {
    std::lock_guard lock(mu_);
    results_[std::string(op)].push_back(result);
}

void StandIn::ClearResults() {
    std::lock_guard lock(mu_);
    results_.clear();
}

std::optional<std::int64_t> StandIn::TakeResult(std::string_view op) {
    std::lock_guard lock(mu_);
    // The std::less<> comparator lets the string_view look up the map without building a string.
    // An operation that was never queued and an emptied queue both give nullopt.
    auto it = results_.find(op);
    if (it == results_.end() || it->second.empty()) return std::nullopt;
    std::int64_t r = it->second.front();
    it->second.pop_front();
    return r;
}

void StandIn::Reset() {
    std::lock_guard lock(mu_);
    texts_.clear();
    calls_.clear();
    results_.clear();
}

}  // namespace outside
