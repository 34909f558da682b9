#pragma once
// The exported C functions of storeapi. Strings cross as length-prefixed byte strings in the
// store's code pages; no C++ exception ever leaves one of these functions.
#include <cstdint>

extern "C" {

// Fills the caller's 256-byte length-prefixed string with the Windows-1250 text of a result code.
void Err2String(unsigned char* text, std::int16_t code) noexcept;

}
