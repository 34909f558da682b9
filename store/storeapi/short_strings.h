#pragma once
// Length-prefixed strings at the store API's boundary: Windows-1250 bytes there, UTF-8 inside.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/codepage.h"

namespace store {

// The argument copied and cut to `bound` characters; nil reads as "".
inline std::string FromShort(const unsigned char* s, std::size_t bound = 255) {
    if (s == nullptr) return {};
    const std::size_t len = s[0] < bound ? s[0] : bound;
    return common::Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(s + 1), len));
}

// Writes `utf8` into the caller's string of room `bound` characters.
inline void ToShort(unsigned char* out, std::string_view utf8, std::size_t bound = 255) {
    if (out == nullptr) return;
    std::string bytes = common::Utf8ToCp1250(utf8);
    if (bytes.size() > bound) bytes.resize(bound);
    out[0] = static_cast<unsigned char>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i + 1] = static_cast<unsigned char>(bytes[i]);
}

}  // namespace store
