#pragma once
// Small text helpers shared by the engine, the console and the web administration: URL coding, NUL-
// separated lists, words of a line, padding and shortening, and the log-target switches. Stored files and
// values handed to the outside libraries depend on their exact rules. Texts are UTF-8 unless a function
// says it works on bytes; lengths count characters.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"

namespace engine {

// Removes control characters and blanks from both ends (as the system's Trim does).
std::string Trim(std::string_view text);

// "%" + two hexadecimal digits gives that byte (other characters count as 0), "+" a blank; a "%" at the
// end takes the characters that are present and ends the decoding. Works on bytes.
void URLDecode(std::string& text);
// Blank, "%", "&", "+", ":", "=", "?" become "%" + two lower-case hexadecimal digits.
void URLEncode(std::string& text);
int HexDigitValue(char ch);
// Blanks are skipped; other characters are taken as digits without a check.
std::uint32_t HexToInt(std::string_view text);

// NUL-separated lists: items each followed by a NUL; a second list may follow behind an empty item.
std::string GetNulListItem(std::string_view list, int n);  // n = 1 is the first item
bool TryGetNulListItem(std::string_view list, int n, std::string& item);
std::string StringsToNulList(const std::vector<std::string>& lines);  // each line followed by NUL
void NulListToStrings(std::string_view list, std::vector<std::string>& lines);
// Offset of the second list (behind the empty item that ends the first), or none.
std::optional<std::size_t> GetSecondNulList(std::span<const std::uint8_t> buffer);

// n >= 1: the n-th blank-separated word; n = 0: the whole line (at most 256 characters); trimmed.
std::string GetWord(std::string_view line, int n);
// The rest of the line from the n-th word on (at most 255 characters), trimmed; n = 0 the whole line.
std::string GetWordsFrom(std::string_view line, int n);
// False for control characters, DEL, tab, blank, '"' and ( ) , : ; < > @ backslash; bytes >= 128 pass.
bool IsAtomText(std::string_view text);

int StrToIntTrim(std::string_view text);  // 0 when the text is no number
inline int MaxInt(int a, int b) { return a > b ? a : b; }
inline int MinInt(int a, int b) { return a < b ? a : b; }
std::string FormatThousands(std::int64_t n);  // "1 234 567"
std::string PadRight(std::string_view text, std::size_t n);
std::string PadLeft(std::string_view text, std::size_t n);
// A text longer than n characters becomes its first n - 3 characters + "...".
std::string ShortenText(std::string_view text, std::size_t n);
// Shortens a text that does not fit `width` pixels as measured by `measure`, ending it with "...".
std::string FitTextToWidth(std::string_view text, int width,
                           const std::function<int(std::string_view)>& measure);
std::string TrimLeftChar(std::string_view text, char ch);
std::string TrimRightChar(std::string_view text, char ch);
std::string TrimChar(std::string_view text, char ch);
std::string StripTrailingBackslash(std::string_view path);
// Keeps the backslash of a root ("C:\", "\").
std::string StripTrailingBackslashUnlessRoot(std::string_view path);
inline bool IsDigitChar(char ch) { return ch >= '0' && ch <= '9'; }
// First case-insensitive occurrence (ASCII letters), or none.
std::optional<std::size_t> StrIPos(std::string_view text, std::string_view part);
void StrTrimInPlace(std::string& text);
bool BuffersEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
inline int FlagToInt(bool flag) { return flag ? 1 : 0; }

enum class CheckState { kUnchecked, kChecked, kGrayed };
inline CheckState BoolToCheckState(bool flag) { return flag ? CheckState::kChecked : CheckState::kUnchecked; }
inline bool IsCheckBoxChecked(CheckState state) { return state == CheckState::kChecked; }

// The mail-transfer library's decoded time stamp.
struct TimeStamp {
    int seconds = 0, minutes = 0, hours = 0, day = 0, month = 0, year = 0;
};
// 0 for a stamp that is no valid date.
common::TDateTime TimeStampToDateTime(const TimeStamp& stamp);

// Log switches of a service: an enabled value and target bits (bit 0 not to the view, bit 1 not to the file).
inline bool IsLogToDisplay(std::int32_t enabled, std::uint8_t flags) { return enabled != 0 && !(flags & 1); }
inline bool IsLogToFile(std::int32_t enabled, std::uint8_t flags) { return enabled != 0 && !(flags & 2); }
void EncodeLogTargets(bool toFile, bool toDisplay, std::int32_t& enabled, std::uint8_t& flags);

inline std::uint32_t ComposeFlagWord(std::uint32_t base, std::uint32_t low, std::uint32_t high) {
    return base + low * 4096 + high * 16384;
}

}  // namespace engine
