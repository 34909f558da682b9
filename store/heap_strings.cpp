/*
 * Converts between UTF-8 text and heap strings. Text is encoded to Windows-1250 and staged in a
 * 256-byte length-prefixed buffer, which NewHeapString copies onto the library heap.
 */
#include "store/heap_strings.h"

#include "common/codepage.h"
#include "store/library_heap.h"
#include "store/text_helpers.h"

namespace store {
namespace {
constexpr std::size_t kShortMax = 255;
}

unsigned char* NewHeapStringOf(std::string_view utf8) {
    std::string bytes = common::Utf8ToCp1250(utf8);
    // Truncation counts bytes after conversion, keeping at most 255 so the length fits the prefix
    // byte.
    if (bytes.size() > kShortMax) bytes.resize(kShortMax);
    unsigned char buf[kShortMax + 1];
    buf[0] = static_cast<unsigned char>(bytes.size());
    bytes.copy(reinterpret_cast<char*>(buf + 1), bytes.size());
    return NewHeapString(buf);
}

std::string ReadHeapString(const unsigned char* heapString) {
    if (heapString == nullptr) return {};
    return common::Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(heapString + 1), heapString[0]));
}

bool UpperCaseStrPtr(unsigned char*& field) {
    if (field == nullptr) return true;
    const std::string text = ReadHeapString(field);
    unsigned char* upper = text.empty() ? nullptr : NewHeapStringOf(ShortUpperCase(text));
    // An upper-case copy has the same number of characters, so nil here means memory ran out.
    if (upper == nullptr && !text.empty()) return false;
    // The old string is freed only after its copy succeeded, so on failure the field still points
    // at the original.
    DisposeHeapString(field);
    field = upper;
    return true;
}

}  // namespace store
