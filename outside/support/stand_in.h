#pragma once
// What every outside stand-in library shares: notifications to the caller's window, and the control
// surface that tests (and the engine's own tests) use where no real resource stands behind an
// operation: the calls made in order, results set in advance, notifications injected.
//
// Notifications are window messages, posted with the window system's PostMessage to the window the
// caller named. Tests may put a posting function of their own in its place.
// Texts posted with a message stay valid for the next kTextsKept posts of the library (the receiver
// only reads them while it handles the message).
//
// Each library has a state of its own: its stand_in.h puts MAILVYX_OUTSIDE_STAND_IN() in its namespace,
// which gives it SetPostMessage, Post, PostText, Record, TakeResult, ResetStandIn and control::*.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace outside {

using WindowHandle = win::HWND;
using PostFn = std::function<bool(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                  std::intptr_t lParam)>;

inline constexpr std::size_t kTextsKept = 1024;

class StandIn {
public:
    // nullptr restores PostMessage.
    void SetPostMessage(PostFn post);
    // False when the message could not be posted (no such window) or the receiver refused.
    bool Post(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    // Posts a text that the library keeps alive; lParam is its NUL-terminated address.
    bool PostText(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text);
    // Posts as the library would: a non-empty text is kept alive and passed as lParam.
    bool Inject(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::string text,
                std::intptr_t lParam);

    void RecordCall(std::string call);
    std::vector<std::string> Calls();
    void ClearCalls();
    void SetNextResult(std::string_view op, std::int64_t result);
    void ClearResults();
    std::optional<std::int64_t> TakeResult(std::string_view op);
    // Forgets calls, results and kept texts (the post binding stays).
    void Reset();

private:
    std::mutex mu_;
    PostFn post_;
    std::deque<std::unique_ptr<std::string>> texts_;
    std::vector<std::string> calls_;
    std::map<std::string, std::deque<std::int64_t>, std::less<>> results_;
};

// "name(a,b,...)".
template <class... Args>
std::string FormatCall(std::string_view name, const Args&... args) {
    std::ostringstream out;
    out << name << '(';
    bool first = true;
    ((out << (first ? "" : ",") << args, first = false), ...);
    out << ')';
    return out.str();
}

}  // namespace outside

// The per-library surface over one StandIn of the library's own.
#define MAILVYX_OUTSIDE_STAND_IN()                                                                      \
    using WindowHandle = ::outside::WindowHandle;                                                       \
    using PostFn = ::outside::PostFn;                                                                   \
    using ::outside::kTextsKept;                                                                        \
    inline ::outside::StandIn& StandInState() {                                                         \
        static ::outside::StandIn state;                                                                \
        return state;                                                                                   \
    }                                                                                                   \
    inline void SetPostMessage(PostFn post) { StandInState().SetPostMessage(std::move(post)); }         \
    inline bool Post(WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {            \
        return StandInState().Post(w, m, wp, lp);                                                       \
    }                                                                                                   \
    inline bool PostText(WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::string text) {        \
        return StandInState().PostText(w, m, wp, std::move(text));                                      \
    }                                                                                                   \
    inline void RecordCall(std::string call) { StandInState().RecordCall(std::move(call)); }            \
    template <class... Args>                                                                            \
    void Record(std::string_view name, const Args&... args) {                                           \
        StandInState().RecordCall(::outside::FormatCall(name, args...));                                \
    }                                                                                                   \
    inline std::optional<std::int64_t> TakeResult(std::string_view op) {                                \
        return StandInState().TakeResult(op);                                                           \
    }                                                                                                   \
    inline void ResetStandIn() { StandInState().Reset(); }                                              \
    namespace control {                                                                                 \
    inline std::vector<std::string> Calls() { return StandInState().Calls(); }                          \
    inline void ClearCalls() { StandInState().ClearCalls(); }                                           \
    inline void SetNextResult(std::string_view op, std::int64_t r) { StandInState().SetNextResult(op, r); } \
    inline void ClearResults() { StandInState().ClearResults(); }                                       \
    inline bool InjectNotification(WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::string text, \
                                   std::intptr_t lp = 0) {                                              \
        return StandInState().Inject(w, m, wp, std::move(text), lp);                                    \
    }                                                                                                   \
    }
