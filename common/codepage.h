#pragma once
// Code pages at the byte edges of the system. Inside, text is UTF-8; records, INI files, logs and
// store files keep Windows-1250 (the Windows code page) or CP852 (the DOS code page of the store's
// lists and progress texts). Characters a code page cannot hold become '?' (for CP852 first the
// look-alikes of dos_codepage.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Windows-1250 <-> UTF-8. Bytes 0x81, 0x83, 0x88, 0x90 and 0x98 have no character; they map to the
// C1 controls of the same number so that any byte string survives a round trip.
std::string Cp1250ToUtf8(std::string_view bytes);
std::string Utf8ToCp1250(std::string_view text);
char32_t Cp1250ToUnicode(unsigned char byte);
// Byte for a code point, or -1 when Windows-1250 has none.
int UnicodeToCp1250(char32_t cp);

// Number of characters of `text` (UTF-8) in a single-byte code page.
std::size_t CharCount(std::string_view utf8);
// Cuts UTF-8 text to at most `maxChars` characters, never inside a character.
std::string CutChars(std::string_view utf8, std::size_t maxChars);

// Decodes one UTF-8 sequence at `pos` (advancing it); malformed bytes decode as U+FFFD.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace common
