#include "store/library_heap.h"

#include <cstdlib>
#include <cstring>

namespace store {

// Blocks come zero-filled, as the callers of the heap expect.
void* LibraryAlloc(std::size_t size) { return size == 0 ? nullptr : std::calloc(1, size); }

void LibraryFree(void* block) { std::free(block); }

unsigned char* NewHeapString(const unsigned char* shortString) {
    if (shortString == nullptr || shortString[0] == 0) return nullptr;
    auto* out = static_cast<unsigned char*>(LibraryAlloc(shortString[0] + 1u));
    if (out) std::memcpy(out, shortString, shortString[0] + 1u);
    return out;
}

void DisposeHeapString(unsigned char*& heapString) {
    LibraryFree(heapString);
    heapString = nullptr;
}

}  // namespace store
