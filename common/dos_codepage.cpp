/*
 * Converts CP852 text to and from UTF-8 and translates single bytes between CP852 and
 * Windows-1250. Everything derives from one table of the Unicode characters of CP852 bytes
 * 0x80..0xFF: a reverse map from character to byte, and two 128-entry byte tables built by passing
 * each byte through Unicode into the other code page. Both derived structures are built on first
 * use and afterwards only read.
 */
#include "common/dos_codepage.h"

#include <array>
#include <unordered_map>

#include "common/codepage.h"

namespace common {
namespace {

// Unicode of the bytes 0x80..0xFF of CP852.
constexpr std::array<char16_t, 128> kCp852High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // A0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // B0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // D0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // E0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // E8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // F8
};

// Built once on the first call and never destroyed; emplace keeps the first byte if a character
// appears twice.
const std::unordered_map<char32_t, unsigned char>& ReverseCp852() {
    static const auto* table = [] {
        auto* m = new std::unordered_map<char32_t, unsigned char>();
        for (int i = 0; i < 128; ++i) m->emplace(kCp852High[i], static_cast<unsigned char>(0x80 + i));
        return m;
    }();
    return *table;
}

// The byte tables: a character both code pages hold maps to itself; the others to '?'... unless a
// table row says otherwise.
struct ByteTables {
    // Indexed by the source byte minus 0x80; bytes below 0x80 are not stored, as both pages share
    // ASCII.
    std::array<unsigned char, 128> dosToWin{};
    std::array<unsigned char, 128> winToDos{};
};

const ByteTables& Tables() {
    static const ByteTables tables = [] {
        ByteTables t;
        for (int i = 0; i < 128; ++i) {
            // A CP852 character that Windows-1250 lacks becomes '?'.
            const int w = UnicodeToCp1250(kCp852High[i]);
            t.dosToWin[i] = static_cast<unsigned char>(w < 0 ? '?' : w);
            const auto& rev = ReverseCp852();
            // Windows-1250 byte to Unicode to CP852 byte, '?' when CP852 lacks the character.
            auto it = rev.find(Cp1250ToUnicode(static_cast<unsigned char>(0x80 + i)));
            t.winToDos[i] = it == rev.end() ? '?' : it->second;
        }
        return t;
    }();
    return tables;
}

}  // namespace

std::string Cp852ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Every byte has a character, so decoding never fails and each byte yields one code point.
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp852High[b - 0x80]});
    }
    return out;
}

std::string Utf8ToCp852(std::string_view text) {
    std::string out;
    const auto& rev = ReverseCp852();
    for (std::size_t pos = 0; pos < text.size();) {
        // NextCodePoint advances pos past the whole sequence; each code point yields exactly one
        // output byte, '?' when CP852 has none.
        const char32_t cp = NextCodePoint(text, pos);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            auto it = rev.find(cp);
            out += it == rev.end() ? '?' : static_cast<char>(it->second);
        }
    }
    return out;
}

// Lookups through the cached tables; ASCII passes unchanged.
unsigned char DosToWinByte(unsigned char b) { return b < 0x80 ? b : Tables().dosToWin[b - 0x80]; }
unsigned char WinToDosByte(unsigned char b) { return b < 0x80 ? b : Tables().winToDos[b - 0x80]; }

// Byte for byte, so the output is as long as the input; no UTF-8 step.
std::string DosToWin(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(DosToWinByte(static_cast<unsigned char>(c)));
    return out;
}

std::string WinToDos(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(WinToDosByte(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace common
