/*
 * A tracking allocator with C linkage: blocks come from calloc and are recorded with their sizes
 * in a process-wide map under one mutex. A free of a pointer the map does not hold is counted in
 * wrongFrees and the memory is left alone. Realloc always allocates a new block, copies the
 * overlapping bytes and frees the old one. Counter queries let tests check for leaks and bad
 * frees.
 */
#include "outside/sharedmm/sharedmm.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Heap {
    std::mutex mu;
    std::unordered_map<void*, std::size_t> live;
    std::size_t liveBytes = 0;
    std::size_t wrongFrees = 0;
};

Heap& TheHeap() {
    // Never destroyed: other libraries may give blocks back while the process unwinds.
    static Heap* heap = new Heap;
    return *heap;
}

}  // namespace

extern "C" {

void* SharedMemGet(std::size_t size) {
    if (size == 0) return nullptr;
    void* p = std::calloc(1, size);
    if (p == nullptr) return nullptr;
    Heap& h = TheHeap();
    std::lock_guard lock(h.mu);
    h.live.emplace(p, size);
    h.liveBytes += size;
    return p;
}

// A null block is accepted and returns 0; a pointer not in the map returns 1 and is counted. The
// system free happens outside the lock.
int SharedMemFree(void* block) {
    if (block == nullptr) return 0;
    Heap& h = TheHeap();
    {
        std::lock_guard lock(h.mu);
        auto it = h.live.find(block);
        if (it == h.live.end()) {
            ++h.wrongFrees;
            return 1;
        }
        h.liveBytes -= it->second;
        h.live.erase(it);
    }
    std::free(block);
    return 0;
}

void* SharedMemRealloc(void* block, std::size_t size) {
    if (block == nullptr) return SharedMemGet(size);
    if (size == 0) {
        SharedMemFree(block);
        return nullptr;
    }
    Heap& h = TheHeap();
    std::size_t oldSize = 0;
    {
        std::lock_guard lock(h.mu);
        auto it = h.live.find(block);
        if (it == h.live.end()) {
            ++h.wrongFrees;
            return nullptr;
        }
        oldSize = it->second;
    }
    // On failure null is returned and the old block stays valid; otherwise min(old, new) bytes are
    // copied, so 16 bytes growing to 32 keep their 16 bytes, and the rest stays zero from calloc.
    void* fresh = SharedMemGet(size);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, block, oldSize < size ? oldSize : size);
    SharedMemFree(block);
    return fresh;
}

std::size_t SharedMemLiveBlocks() {
    Heap& h = TheHeap();
    std::lock_guard lock(h.mu);
    return h.live.size();
}

std::size_t SharedMemLiveBytes() {
    Heap& h = TheHeap();
    std::lock_guard lock(h.mu);
    return h.liveBytes;
}

std::size_t SharedMemWrongFrees() {
    Heap& h = TheHeap();
    std::lock_guard lock(h.mu);
    return h.wrongFrees;
}

std::size_t SharedMemBlockSize(const void* block) {
    Heap& h = TheHeap();
    std::lock_guard lock(h.mu);
    auto it = h.live.find(const_cast<void*>(block));
    return it == h.live.end() ? 0 : it->second;
}

void SharedMemResetCounters() {
    Heap& h = TheHeap();
    std::lock_guard lock(h.mu);
    // Only the wrong-free count is cleared; live blocks and bytes still reflect every outstanding
    // allocation.
    h.wrongFrees = 0;
}

}  // extern "C"
