/*
 * Routes every store allocation and heap string through the shared memory manager's SharedMemGet
 * and SharedMemFree.
 */
#include "store/library_heap.h"

#include <cstring>

#include "outside/sharedmm/sharedmm.h"

namespace store {

void* LibraryAlloc(std::size_t size) { return SharedMemGet(size); }

void LibraryFree(void* block) { SharedMemFree(block); }

unsigned char* NewHeapString(const unsigned char* shortString) {
    // Both nil and length 0 give nil. Otherwise the block is length + 1 bytes, so a five-character
    // string takes 6.
    if (shortString == nullptr || shortString[0] == 0) return nullptr;
    auto* out = static_cast<unsigned char*>(SharedMemGet(shortString[0] + 1u));
    if (out) std::memcpy(out, shortString, shortString[0] + 1u);
    return out;
}

void DisposeHeapString(unsigned char*& heapString) {
    SharedMemFree(heapString);
    // Nilling the reference leaves the field no longer pointing at the freed block.
    heapString = nullptr;
}

}  // namespace store
