#pragma once
// Small helpers on the store's short texts. Texts are byte strings of at most 255 bytes unless a
// smaller bound is given; the ANSI case helpers treat them as UTF-8 of Windows-1250 characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

std::string ShortUpperCase(std::string_view s);
std::string ShortLowerCase(std::string_view s);
// Blanks and control characters off both ends, or off the end only.
std::string TrimShort(std::string_view s);
std::string TrimRightShort(std::string_view s);
// Appends blanks until `s` holds `length` characters or reaches `bound`.
void PadRightBlanks(std::string& s, std::size_t bound, std::size_t length);
// Decimal text; width 0 unchanged, else cut to its first `width` characters, then left-padded.
std::string NumToStrPadded(std::int64_t value, std::size_t width);
// Exactly `width` digits of value modulo 10^width, leading zeros.
std::string IntToStrZeroPadded(std::int64_t value, std::size_t width);
std::string IntToHex4(std::uint16_t value);
std::string IntToHex8(std::uint32_t value);
// Upper-cased, blanks skipped, every other character taken as a digit without validation.
std::uint32_t HexStrToInt(std::string_view s);
bool IsHex8Text(std::string_view s);
// Tabs become blanks up to the next column numbered 1 modulo 8, never beyond `bound`.
std::string ExpandTabs(std::string_view s, std::size_t bound);
bool SameBytes(const void* a, const void* b, std::size_t n);
// 1 when b is below a, 0 when equal, -1 when b is above a (unsigned 32-bit).
int CompareUnsigned32(std::uint32_t a, std::uint32_t b);
bool IsGreaterUnsigned(std::uint32_t a, std::uint32_t b);
bool IsLessUnsigned(std::uint32_t a, std::uint32_t b);
// First 3 characters, "...", last n - 6 characters, when s is longer than n.
std::string ShortenWithEllipsis(std::string_view s, std::size_t n);
std::string ParenthesisContentUpper(std::string_view s);
inline std::int64_t MinOf(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
inline std::int64_t MaxOf(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

}  // namespace store
