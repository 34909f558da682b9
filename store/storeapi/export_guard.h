#pragma once
// Every export of the store API runs its body through Guarded, so that no exception ever crosses the
// library's boundary; an export that fails this way answers what it would answer without a session.
#include <utility>

#define MVYX_EXPORT __attribute__((visibility("default")))

namespace store {

template <typename Body>
void Guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace store
