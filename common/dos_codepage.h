#pragma once
// The DOS code page CP852 (Latin 2) of the store's lists and progress texts, and the 128-entry byte
// tables between CP852 and Windows-1250 that the store, the administration library and the client
// interface convert with.
#include <string>
#include <string_view>

namespace common {

std::string Cp852ToUtf8(std::string_view bytes);
std::string Utf8ToCp852(std::string_view text);

// Byte-for-byte conversions by the 128-entry tables (bytes below 0x80 pass unchanged).
unsigned char DosToWinByte(unsigned char b);
unsigned char WinToDosByte(unsigned char b);
std::string DosToWin(std::string_view cp852);
std::string WinToDos(std::string_view cp1250);

}  // namespace common
