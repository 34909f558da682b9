#pragma once
// The shared memory manager: one heap for every library of the system that hands blocks to another
// (the store API, the NDS library, the administration server, the client libraries). A block taken
// here by one library may be given back here by any other.
//
// Every live block is registered, so a pointer that this heap never handed out (a block of another
// heap, an inner pointer, a block already given back) is refused instead of corrupting the heap; the
// refusals are counted for diagnosis and tests.
#include <cstddef>
#include <cstdint>

extern "C" {
// A block of `size` bytes, zero-filled; nil for size 0 or when memory ran out.
void* SharedMemGet(std::size_t size);
// Gives a block back; nil is accepted. Returns 0, or 1 when the pointer is not a live block of this
// heap (then nothing is freed).
int SharedMemFree(void* block);
// Resizes a block, keeping its contents up to the smaller size: nil behaves as SharedMemGet, size 0 as
// SharedMemFree (answering nil). A pointer that is not a live block gives nil and changes nothing.
void* SharedMemRealloc(void* block, std::size_t size);

// Diagnosis: live blocks and their bytes, refused frees since the last reset, whether a pointer is a
// live block and its size (0 when not).
std::size_t SharedMemLiveBlocks();
std::size_t SharedMemLiveBytes();
std::size_t SharedMemWrongFrees();
std::size_t SharedMemBlockSize(const void* block);
void SharedMemResetCounters();
}

namespace sharedmm {

// Deleter for owners on this side of a boundary.
struct Free {
    void operator()(void* p) const { SharedMemFree(p); }
};

}  // namespace sharedmm
