#include "adminlib/field_scrambler.h"

#include <utility>

namespace adminlib {

void ScrambleField(std::uint8_t* s) {
    if (!s) return;
    const int len = s[0];
    if (len < 2) return;
    for (int g = 2; g <= len; ++g) {
        for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
        for (int d = 0; d <= len / g - 1; ++d) std::swap(s[d * g + 1], s[(d + 1) * g]);
        for (int j = 1; j <= len - 1; ++j) s[j] ^= s[j + 1];
    }
}

void UnscrambleField(std::uint8_t* s) {
    if (!s) return;
    const int len = s[0];
    if (len < 2) return;
    for (int g = len; g >= 2; --g) {
        for (int j = len - 1; j >= 1; --j) s[j] ^= s[j + 1];
        for (int d = len / g - 1; d >= 0; --d) std::swap(s[d * g + 1], s[(d + 1) * g]);
        for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
    }
}

}  // namespace adminlib
