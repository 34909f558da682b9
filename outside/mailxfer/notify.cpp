#include "outside/mailxfer/notify.h"

#include <mutex>

namespace mailxfer {
namespace {
std::mutex postMu;
PostFn& PostSlot() {
    static PostFn fn;
    return fn;
}
}  // namespace

void SetPostMessage(PostFn post) {
    std::lock_guard lock(postMu);
    PostSlot() = std::move(post);
}

bool Post(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    PostFn fn;
    {
        std::lock_guard lock(postMu);
        fn = PostSlot();
    }
    if (!fn) return false;
    try {
        return fn(window, msg, wParam, lParam);
    } catch (...) {
        return false;  // a failing receiver must not take the library's thread down
    }
}

}  // namespace mailxfer
