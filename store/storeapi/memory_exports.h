#pragma once
// The memory exports of the store API. Blocks, heap strings and records that the store hands to its
// callers come from the library heap (the shared memory manager), except the lists the store core
// builds and the texts hung into "$" address entries, which live on the core's heap. Each item goes
// back to the export of its own heap: FreeMemX / DisposeStrX for the library heap, FreeMemC for the
// core's. Addresses in the trace are written with at least 8 hexadecimal digits (pointers are 64-bit).
#include <cstdint>

extern "C" {
// A block of the library heap; nil for size 0 and for sizes above 65535, which the interface cannot
// express (a caller never gets a block shorter than it asked for).
void GetMemX(void** block, std::uint32_t size) noexcept;
// Frees a library-heap block (nil allowed); the caller's variable keeps its value.
void FreeMemX(void** block, std::uint32_t size) noexcept;
void GetMemC(void** block, std::uint32_t size) noexcept;
void FreeMemC(void** block, std::uint32_t unused) noexcept;
// A heap string: the length-prefixed string in a block of exactly its length + 1 bytes; nil for "".
unsigned char* NewStrX(const unsigned char* text) noexcept;
// Frees a heap string and sets the variable to nil.
void DisposeStrX(unsigned char** text) noexcept;
}

inline constexpr std::uint32_t kMaxGetMemX = 65535;
