/*
 * Carries the library's outbound notifications and its test hooks. Post sends through the
 * installed PostFn or, without one, through the window system. PostText keeps the text alive and
 * sends its address as lParam. The same record logs calls and queues forced results per operation,
 * which TakeResult hands out first in, first out.
 */
#include "outside/circuitgw/stand_in.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "compat/win/window.h"

namespace circuitgw {
namespace {

struct StandIn {
    std::mutex mu;
    PostFn post;
    // Each text lives in its own heap string so its address stays fixed; only the last kTextsKept
    // are kept, so a receiver must read a text before that many more are posted.
    std::deque<std::unique_ptr<std::string>> texts;
    std::vector<std::string> calls;
    // std::less<> lets TakeResult look up a string_view without building a string.
    std::map<std::string, std::deque<std::int64_t>, std::less<>> results;
};

StandIn& S() {
    static StandIn s;
    return s;
}

}  // namespace

void SetPostMessage(PostFn post) {
    std::lock_guard lock(S().mu);
    S().post = std::move(post);
}

bool Post(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    PostFn fn;
    {
        std::lock_guard lock(S().mu);
        // The function is copied under mu and called outside it, so a receiver that posts or
        // records again does not block on mu.
        fn = S().post;
    }
    try {
        // Without a window there is nobody to tell (0 would mean this thread's own queue).
        if (!fn) return window != 0 && win::PostMessage(window, msg, wParam, lParam);
        return fn(window, msg, wParam, lParam);
    } catch (...) {
        return false;  // a failing receiver must not take the library's threads down
    }
}

bool PostText(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text) {
    const char* address;
    {
        std::lock_guard lock(S().mu);
        S().texts.push_back(std::make_unique<std::string>(std::move(text)));
        address = S().texts.back()->c_str();
        if (S().texts.size() > kTextsKept) S().texts.pop_front();
    }
    return Post(window, msg, wParam, reinterpret_cast<std::intptr_t>(address));
}

void RecordCall(std::string call) {
    std::lock_guard lock(S().mu);
    S().calls.push_back(std::move(call));
}

std::optional<std::int64_t> TakeResult(std::string_view op) {
    std::lock_guard lock(S().mu);
    auto it = S().results.find(op);
    if (it == S().results.end() || it->second.empty()) return std::nullopt;
    std::int64_t r = it->second.front();
    it->second.pop_front();
    return r;
}

// The installed PostFn is kept; tests clear it with SetPostMessage(nullptr).
void ResetStandIn() {
    std::lock_guard lock(S().mu);
    S().texts.clear();
    S().calls.clear();
    S().results.clear();
}

namespace control {

std::vector<std::string> Calls() {
    std::lock_guard lock(S().mu);
    return S().calls;
}

void ClearCalls() {
    std::lock_guard lock(S().mu);
    S().calls.clear();
}

void SetNextResult(std::string_view op, std::int64_t result) {
    std::lock_guard lock(S().mu);
    S().results[std::string(op)].push_back(result);
}

void ClearResults() {
    std::lock_guard lock(S().mu);
    S().results.clear();
}

bool InjectNotification(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text,
                        std::intptr_t lParam) {
    // Empty text sends lParam as given; otherwise the kept text's address replaces it.
    if (text.empty()) return Post(window, msg, wParam, lParam);
    return PostText(window, msg, wParam, std::move(text));
}

}  // namespace control
}  // namespace circuitgw
