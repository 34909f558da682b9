#pragma once
// Reading and changing heap strings (library_heap.h): length-prefixed Windows-1250 strings in blocks
// of exactly their length + 1 bytes, nil for the empty string.
#include <string>
#include <string_view>

namespace store {

// A heap string of UTF-8 text (stored in Windows-1250, cut to 255 characters); nil for "".
unsigned char* NewHeapStringOf(std::string_view utf8);
// The text of a heap string as UTF-8; nil gives "".
std::string ReadHeapString(const unsigned char* heapString);
// Replaces the heap string in a record's field by its upper-case copy (nil stays nil). False, with the
// field unchanged, when memory ran out.
bool UpperCaseStrPtr(unsigned char*& field);

}  // namespace store
