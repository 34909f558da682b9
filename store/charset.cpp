/*
 * Builds 128-entry rows that translate the high half of CP852 to another set and back, each once
 * on first use, and applies them byte by byte to strings and buffers. The Kamenický and KOI8-ČS
 * rows come from matching Unicode code points through the common CP852 converter. The Windows-1250
 * rows start from the common DOS/Windows byte tables and then overwrite listed bytes. The ASCII
 * row strips diacritics through BaseLetter, and the from-store conversion can apply it before the
 * target set's row.
 */
#include "store/charset.h"

#include <cstring>

#include "common/codepage.h"
#include "common/dos_codepage.h"
#include "outside/wmcore/charset_core.h"

namespace store {
namespace {

char32_t Cp852Char(std::uint8_t b) {
    const std::string utf8 = common::Cp852ToUtf8(std::string(1, static_cast<char>(b)));
    std::size_t pos = 0;
    return common::NextCodePoint(utf8, pos);
}

// Reverse of Cp852Char: -1 when the code point has no single CP852 byte. A '?' result for any
// character other than '?' itself counts as the converter's failure, not as a match.
int Cp852Byte(char32_t cp) {
    std::string utf8;
    common::AppendUtf8(utf8, cp);
    const std::string b = common::Utf8ToCp852(utf8);
    if (b.size() != 1 || (b[0] == '?' && cp != U'?')) return -1;
    return static_cast<std::uint8_t>(b[0]);
}

// Base ASCII letter of a letter with a diacritic, or 0.
char BaseLetter(char32_t c) {
    using namespace std::string_view_literals;
    static constexpr std::string_view kLatin1 = "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY\0\0aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0y"sv;
    static constexpr std::string_view kExtA =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi\0\0JjKk\0LlLlLlLlLlNnNnNn\0\0\0OoOoOo\0\0RrRrRrSsSsSsSsTtTtTt"
        "UuUuUuUuUuUuWwYyYZzZzZz\0"sv;
    // Index by offset from the block start: U+00C0 reads kLatin1[0] and U+0100 reads kExtA[0]. A
    // zero entry means no base letter.
    if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
    // kExtA is shorter than its block, so code points past its end answer 0 instead of reading
    // beyond the view.
    if (c >= 0x100 && c <= 0x17F) return (c - 0x100 < kExtA.size()) ? kExtA[c - 0x100] : 0;
    return 0;
}

CharRow Identity() {
    CharRow r{};
    // Each high byte maps to itself, so Map through this row leaves text unchanged; kinds without
    // a table of their own answer this row.
    for (int i = 0; i < 128; ++i) r[i] = static_cast<std::uint8_t>(0x80 + i);
    return r;
}

// Rows between CP852 and a code page given by its Unicode table; characters one side lacks get a
// blank.
CharRow RowFromStore(const char16_t (&target)[128]) {
    CharRow r{};
    for (int i = 0; i < 128; ++i) {
        // The search over the target table does not stop at a match, so a code point found twice
        // takes the last position. No match leaves the blank set just below.
        const char32_t cp = Cp852Char(static_cast<std::uint8_t>(0x80 + i));
        r[i] = 0x20;
        for (int j = 0; j < 128; ++j)
            if (target[j] == cp) r[i] = static_cast<std::uint8_t>(0x80 + j);
    }
    return r;
}

CharRow RowToStore(const char16_t (&source)[128]) {
    CharRow r{};
    for (int i = 0; i < 128; ++i) {
        // Zero entries mark unused positions of the source set and, like characters CP852 cannot
        // hold, become a blank.
        const int b = source[i] ? Cp852Byte(source[i]) : -1;
        r[i] = b < 0 ? 0x20 : static_cast<std::uint8_t>(b);
    }
    return r;
}

// Kamenický (KEYBCS2): letters 0x80-0xAB, then the DOS box-drawing and symbol characters.
constexpr char16_t kKamenicky[128] = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D, 0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A,
    0x00C4, 0x00C1, 0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA, 0x00FD, 0x00D6, 0x00DC, 0x0160,
    0x013D, 0x00DD, 0x0158, 0x0165, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4, 0x0161, 0x0159,
    0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

// KOI8-ČS: lower-case letters at 0xC0-0xDF and upper-case at 0xE0-0xFF, each near the ASCII letter
// that remains when the high bit is lost; the positions without a Czech or Slovak letter stay empty.
constexpr char16_t kKoi8Cs[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 90
    0x00A0, 0, 0, 0, 0x00A4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0
    0x00B0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0
    0, 0x00E1, 0x00E4, 0x010D, 0x010F, 0x00E9, 0x011B, 0, 0, 0x00ED, 0x016F, 0x013A, 0x013E, 0x00F6, 0x0148, 0x00F3,
    0x00F4, 0, 0x0155, 0x0159, 0x0161, 0x0165, 0x00FA, 0, 0, 0x00FD, 0x017E, 0, 0, 0, 0, 0,
    0, 0x00C1, 0x00C4, 0x010C, 0x010E, 0x00C9, 0x011A, 0, 0, 0x00CD, 0x016E, 0x0139, 0x013D, 0x00D6, 0x0147, 0x00D3,
    0x00D4, 0, 0x0154, 0x0158, 0x0160, 0x0164, 0x00DA, 0, 0, 0x00DD, 0x017D, 0, 0, 0, 0, 0};

// CP852 -> Windows-1250: the published mapping, except the deviations of the store's row.
CharRow Win1250FromStore() {
    CharRow r{};
    // Starts from the common DOS-to-Windows table, then blanks the listed bytes and remaps three.
    // Win1250ToStore maps those three back (0xF2 to 0xB8 here, 0xB8 to 0xF2 there), so they
    // survive a round trip.
    for (int i = 0; i < 128; ++i) r[i] = common::DosToWinByte(static_cast<unsigned char>(0x80 + i));
    for (int b : {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,
                  0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xAA, 0xEF, 0xF0, 0xF1,
                  0xF6, 0xF7, 0xFF})
        r[b - 0x80] = 0x20;
    r[0xF2 - 0x80] = 0xB8;
    r[0xFA - 0x80] = 0xB7;
    r[0xFE - 0x80] = 0x95;
    return r;
}

CharRow Win1250ToStore() {
    CharRow r{};
    // Listed bytes become a blank, others a plain ASCII character. The last three go to fixed
    // CP852 bytes that mirror Win1250FromStore.
    for (int i = 0; i < 128; ++i) r[i] = common::WinToDosByte(static_cast<unsigned char>(0x80 + i));
    for (int b : {0x80, 0x81, 0x83, 0x86, 0x87, 0x88, 0x90, 0x98, 0x99, 0xA0, 0xA9, 0xAE, 0xB1, 0xB5, 0xB6, 0xFF})
        r[b - 0x80] = 0x20;
    auto set = [&r](std::initializer_list<int> codes, std::uint8_t v) {
        for (int b : codes) r[b - 0x80] = v;
    };
    set({0x82, 0xB2}, ',');
    set({0x84, 0x93, 0x94, 0xBD}, '"');
    set({0x85}, '.');
    set({0x89}, '%');
    set({0x8B}, '<');
    set({0x9B}, '>');
    set({0x91, 0x92, 0xB4}, '\'');
    set({0x96, 0x97, 0xAC, 0xAD}, '-');
    set({0xA6}, '|');
    set({0xF7}, ':');
    set({0x95}, 0xFE);
    set({0xB7}, 0xFA);
    set({0xB8}, 0xF2);
    return r;
}

std::uint8_t Map(const CharRow& row, std::uint8_t b) { return b < 0x80 ? b : row[b - 0x80]; }

}  // namespace

const CharRow& FromStoreRow(std::uint8_t kind) {
    // Function-local statics build each row once, on the first call, with thread-safe
    // initialisation by the language; later calls only switch on the kind.
    static const CharRow identity = Identity();
    static const CharRow kam = RowFromStore(kKamenicky);
    static const CharRow koi = RowFromStore(kKoi8Cs);
    static const CharRow win = Win1250FromStore();
    switch (kind) {
        case kCharsetKamenicky: return kam;
        case kCharsetKoi8Cs: return koi;
        case kCharsetWin1250: return win;
        default: return identity;
    }
}

const CharRow& ToStoreRow(std::uint8_t kind) {
    static const CharRow identity = Identity();
    static const CharRow kam = RowToStore(kKamenicky);
    static const CharRow koi = RowToStore(kKoi8Cs);
    static const CharRow win = Win1250ToStore();
    switch (kind) {
        case kCharsetKamenicky: return kam;
        case kCharsetKoi8Cs: return koi;
        case kCharsetWin1250: return win;
        default: return identity;
    }
}

const CharRow& AsciiRow() {
    // Starts from identity, so a byte whose code point has no base letter and is not one of the
    // four set below stays a high byte.
    static const CharRow row = [] {
        CharRow r = Identity();
        for (int i = 0; i < 128; ++i) {
            const char32_t cp = Cp852Char(static_cast<std::uint8_t>(0x80 + i));
            if (cp == 0xC7 || cp == 0xE7) continue;  // Ç and ç stay
            if (cp == 0x141) r[i] = 'L';
            else if (cp == 0x142) r[i] = 'l';
            else if (cp == 0x110) r[i] = 'D';
            else if (cp == 0x111) r[i] = 'd';
            else if (const char base = BaseLetter(cp)) r[i] = static_cast<std::uint8_t>(base);
        }
        return r;
    }();
    return row;
}

std::string ConvertFromStoreCharset(std::uint8_t kind, std::string_view text, bool keepDiacritics) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) continue;
        // For kind 0 every high byte goes through the ASCII row alone, so bytes it cannot reduce
        // remain above 0x7F.
        if (kind == kCharsetAscii) {
            c = static_cast<char>(Map(AsciiRow(), b));
            continue;
        }
        // Without keepDiacritics a letter is first reduced to its base letter. The kind's row is
        // applied to the original byte only when that leaves a high byte, such as Ç or ç.
        std::uint8_t v = keepDiacritics ? b : Map(AsciiRow(), b);
        if (v >= 0x80) v = Map(FromStoreRow(kind), b);
        c = static_cast<char>(v);
    }
    return out;
}

void ConvertBufferFromStoreCharset(std::uint8_t kind, char* buffer, std::size_t size, bool convert) {
    if (!buffer) return;
    const std::size_t len = strnlen(buffer, size);
    if (convert && kind == kCharsetCoreConverted) {
        // The core converter gets the buffer only when a terminator lies inside it; an
        // unterminated buffer is left as it is.
        if (len < size) wmcore::wmConvertCharset(buffer);
        return;
    }
    const CharRow* row = nullptr;
    // With convert false every kind gets the ASCII row. With convert true only kinds 0, 3 and 4
    // have a row, and any other kind returns with the buffer unchanged.
    if (!convert || kind == kCharsetAscii)
        row = &AsciiRow();
    else if (kind == kCharsetKoi8Cs || kind == kCharsetWin1250)
        row = &FromStoreRow(kind);
    if (!row) return;
    for (std::size_t i = 0; i < len; ++i)
        buffer[i] = static_cast<char>(Map(*row, static_cast<std::uint8_t>(buffer[i])));
}

std::string ConvertToStoreCharset(std::uint8_t kind, std::string_view text) {
    std::string out(text);
    // Kind 0 text is returned as it is; other kinds map each byte through their to-store row, the
    // identity row for kinds 2 and 5.
    if (kind == kCharsetAscii) return out;
    for (char& c : out) c = ConvertCharToStoreCharset(kind, c);
    return out;
}

char ConvertCharToStoreCharset(std::uint8_t kind, char c) {
    if (kind == kCharsetAscii) return c;
    return static_cast<char>(Map(ToStoreRow(kind), static_cast<std::uint8_t>(c)));
}

std::string UpperCaseNational(std::string_view cp852) { return common::DosUpperCase(cp852); }

}  // namespace store
