#pragma once
// Conversions between the store's own text encoding (CP852) and the character sets a post office
// or a recipient can be configured for. Bytes below 0x80 never change; each set has a 128-entry row
// for the bytes 0x80-0xFF in each direction. Texts here are byte strings in those code pages.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

enum CharsetKind : std::uint8_t {
    kCharsetAscii = 0,       // plain ASCII (diacritics dropped when converting from the store)
    kCharsetKamenicky = 1,   // KEYBCS2
    kCharsetCp852 = 2,       // the store's own encoding
    kCharsetKoi8Cs = 3,      // KOI8-ČS
    kCharsetWin1250 = 4,     // Windows-1250
    kCharsetCoreConverted = 5,  // handed to the store core's converter
};

using CharRow = std::array<std::uint8_t, 128>;

// Rows by kind (1, 3, 4; kind 2 and others answer the identity row).
const CharRow& FromStoreRow(std::uint8_t kind);
const CharRow& ToStoreRow(std::uint8_t kind);
const CharRow& AsciiRow();

std::string ConvertFromStoreCharset(std::uint8_t kind, std::string_view text, bool keepDiacritics);
// In place over a zero-terminated buffer (stops at the first zero byte or at the end).
void ConvertBufferFromStoreCharset(std::uint8_t kind, char* buffer, std::size_t size, bool convert);
std::string ConvertToStoreCharset(std::uint8_t kind, std::string_view text);
char ConvertCharToStoreCharset(std::uint8_t kind, char c);
// Upper case of CP852 text: ASCII rule below 0x80, the national table above.
std::string UpperCaseNational(std::string_view cp852);

}  // namespace store
