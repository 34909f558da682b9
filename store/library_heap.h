#pragma once
// The library heap: the shared memory manager, so that what the store hands to its callers can be
// given back by any library of the process. Heap strings are length-prefixed strings in a block of
// exactly their length + 1 bytes; the empty string is nil.
#include <cstddef>

namespace store {

void* LibraryAlloc(std::size_t size);
void LibraryFree(void* block);
unsigned char* NewHeapString(const unsigned char* shortString);
void DisposeHeapString(unsigned char*& heapString);

}  // namespace store
