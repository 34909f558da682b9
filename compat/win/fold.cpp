/*
 * Maps letters between upper and lower case for ASCII, the Latin-1 letters and Latin Extended-A,
 * one code point at a time over UTF-8, and leaves every other character unchanged. FoldCase and
 * UpperCase apply these maps to whole strings, and EqualsNoCase compares two strings by folding
 * them, with a direct byte loop for same-length ASCII.
 */
#include "compat/win/fold.h"

#include "common/codepage.h"

namespace win {
namespace {

char32_t Lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Latin-1 Supplement and Latin Extended-A, which hold every letter of Windows-1250.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
        // In Latin Extended-A most pairs are upper-even then lower-odd, but 0x139–0x148 and
        // 0x179–0x17E are upper-odd; so 0x141 maps to 0x142 and 0x100 to 0x101.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    return c;
}

char32_t Upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c % 2 == 0) ? c - 1 : c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    return c;
}

template <class F>
std::string Map(std::string_view utf8, F f) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[pos]);
        // ASCII bytes are mapped in place; other bytes are decoded by NextCodePoint, which
        // advances pos past the whole sequence.
        if (b < 0x80) {
            out += static_cast<char>(f(b));
            ++pos;
            continue;
        }
        common::AppendUtf8(out, f(common::NextCodePoint(utf8, pos)));
    }
    return out;
}

}  // namespace

std::string FoldCase(std::string_view utf8) { return Map(utf8, Lower); }
std::string UpperCase(std::string_view utf8) { return Map(utf8, Upper); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The byte loop is used only when the sizes match and no byte is 0x80 or above; any other case
    // folds both strings in full.
    if (a.size() == b.size()) {
        bool ascii = true, same = true;
        for (std::size_t i = 0; i < a.size() && same; ++i) {
            const unsigned char x = a[i], y = b[i];
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            same = Lower(x) == Lower(y);
        }
        if (ascii) return same;
    }
    return FoldCase(a) == FoldCase(b);
}

}  // namespace win
