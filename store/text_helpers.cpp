/*
 * Byte-level helpers for the store's short text fields: case conversion in the Windows-1250 code
 * page, trimming, blank padding, fixed-width decimal and hex formatting, hex parsing, tab
 * expansion and shortening. Case conversion round-trips UTF-8 text through Windows-1250, so each
 * letter is a single byte that the mapping functions can change, and then converts back. The other
 * helpers work on the bytes as given.
 */
#include "store/text_helpers.h"

#include <cstdio>
#include <cstring>

#include "common/codepage.h"
#include "common/record.h"

namespace store {
namespace {

// ASCII letters drop by 32 and a few listed bytes move to their paired codes. Bytes from 0xE0 up,
// except 0xF7 and 0xFF, drop by 0x20; anything else is returned unchanged.
unsigned char UpperByte1250(unsigned char b) {
    if (b >= 'a' && b <= 'z') return b - 32;
    switch (b) {
        case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return b - 0x10;
        case 0xB3: return 0xA3;
        case 0xB9: return 0xA5;
        case 0xBA: return 0xAA;
        case 0xBE: return 0xBC;
        case 0xBF: return 0xAF;
        default: break;
    }
    if (b >= 0xE0 && b != 0xF7 && b != 0xFF) return b - 0x20;
    return b;
}

// The reverse mapping: ASCII letters rise by 32, the listed bytes move to their pairs, and 0xC0 to
// 0xDE except 0xD7 rise by 0x20.
unsigned char LowerByte1250(unsigned char b) {
    if (b >= 'A' && b <= 'Z') return b + 32;
    switch (b) {
        case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F: return b + 0x10;
        case 0xA3: return 0xB3;
        case 0xA5: return 0xB9;
        case 0xAA: return 0xBA;
        case 0xBC: return 0xBE;
        case 0xAF: return 0xBF;
        default: break;
    }
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return b + 0x20;
    return b;
}

template <class F>
std::string MapAnsi(std::string_view s, F f) {
    std::string bytes = common::Utf8ToCp1250(s);
    for (char& c : bytes) c = static_cast<char>(f(static_cast<unsigned char>(c)));
    return common::Cp1250ToUtf8(bytes);
}

// Every byte up to and including the space counts as blank, so tabs, line ends and other control
// bytes are trimmed too.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string ShortUpperCase(std::string_view s) { return MapAnsi(s, UpperByte1250); }
std::string ShortLowerCase(std::string_view s) { return MapAnsi(s, LowerByte1250); }

std::string TrimShort(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsTrimmed(s[b])) ++b;
    while (e > b && IsTrimmed(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimRightShort(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && IsTrimmed(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

// Pads with spaces up to the smaller of length and bound; a string already that long is left as it
// is.
void PadRightBlanks(std::string& s, std::size_t bound, std::size_t length) {
    while (s.size() < length && s.size() < bound) s += ' ';
}

// Right-aligns within width; a longer number keeps its leading characters, so 12345 in width 3
// becomes '123'.
std::string NumToStrPadded(std::int64_t value, std::size_t width) {
    std::string t = std::to_string(value);
    if (width == 0) return t;
    if (t.size() > width) t.resize(width);
    return std::string(width - t.size(), ' ') + t;
}

// Writes the low width digits of the absolute value: -42 in width 4 gives '0042', and 12345 in
// width 3 gives '345'.
std::string IntToStrZeroPadded(std::int64_t value, std::size_t width) {
    std::string out(width, '0');
    std::uint64_t v = static_cast<std::uint64_t>(value < 0 ? -value : value);
    for (std::size_t i = width; i > 0; --i) {
        out[i - 1] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return out;
}

std::string IntToHex4(std::uint16_t value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", value);
    return buf;
}

std::string IntToHex8(std::uint32_t value) {
    // High half first: 0x0001ABCD gives '0001' followed by 'ABCD'.
    return IntToHex4(static_cast<std::uint16_t>(value >> 16)) + IntToHex4(static_cast<std::uint16_t>(value));
}

std::uint32_t HexStrToInt(std::string_view s) {
    std::uint32_t v = 0;
    for (char ch : s) {
        // Lowercase letters are uppercased and spaces skipped, so '1a f' gives 0x1AF = 431.
        const auto c = static_cast<unsigned char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        if (c == ' ') continue;
        const std::uint32_t digit = c <= '9' ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'A' + 10);
        v = v * 16 + digit;
    }
    return v;
}

bool IsHex8Text(std::string_view s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Each tab advances to the next multiple of 8, so 'ab\tc' becomes 'ab', six spaces, then 'c'.
// Output stops growing once it reaches bound.
std::string ExpandTabs(std::string_view s, std::size_t bound) {
    std::string out;
    for (char c : s) {
        if (out.size() >= bound) break;
        if (c != '\t') {
            out += c;
            continue;
        }
        out += ' ';
        while (out.size() % 8 != 0 && out.size() < bound) out += ' ';
    }
    return out;
}

// When n is 0, the pointers are never handed to memcmp.
bool SameBytes(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// Returns 1, 0 or -1 as a is above, equal to or below b.
int CompareUnsigned32(std::uint32_t a, std::uint32_t b) { return b < a ? 1 : (a == b ? 0 : -1); }
bool IsGreaterUnsigned(std::uint32_t a, std::uint32_t b) { return a > b; }
bool IsLessUnsigned(std::uint32_t a, std::uint32_t b) { return a < b; }

// Keeps the first 3 characters and the last n-6, so for n above 6 the result is n long:
// 'abcdefghijkl' with n 10 gives 'abc...ijkl'.
std::string ShortenWithEllipsis(std::string_view s, std::size_t n) {
    if (s.size() <= n) return std::string(s);
    const std::size_t tail = n > 6 ? n - 6 : 0;
    return std::string(s.substr(0, 3)) + "..." + std::string(s.substr(s.size() - tail));
}

// Uses the first '(' and the first ')'; if either is missing or ')' comes first, the whole string
// is uppercased. 'Praha (cz)' gives 'CZ'.
std::string ParenthesisContentUpper(std::string_view s) {
    const auto open = s.find('('), close = s.find(')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        return ShortUpperCase(s.substr(open + 1, close - open - 1));
    return ShortUpperCase(s);
}

}  // namespace store
