#include "store/unscramble.h"

#include <utility>

namespace store {

void UnscrambleField(std::uint8_t* field) {
    if (!field) return;
    const int len = field[0];
    if (len < 2) return;
    std::uint8_t* s = field;  // s[1..len]
    for (int n = len; n >= 2; --n) {
        for (int i = len - 1; i >= 1; --i) s[i] ^= s[i + 1];
        for (int k = len / n - 1; k >= 0; --k) std::swap(s[k * n + 1], s[(k + 1) * n]);
        for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
    }
}

std::string UnscrambleText(std::string text) {
    if (text.size() > 255) text.resize(255);
    std::uint8_t buf[256];
    buf[0] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) buf[i + 1] = static_cast<std::uint8_t>(text[i]);
    UnscrambleField(buf);
    return std::string(reinterpret_cast<const char*>(buf + 1), text.size());
}

}  // namespace store
