/*
 * Byte- and character-level text helpers: trimming, hexadecimal and URL coding, NUL-separated
 * lists, word extraction, number formatting, padding and shortening, backslash handling on paths,
 * and log-target encoding. Most functions stand alone. WordStarts feeds GetWord and GetWordsFrom,
 * TryGetNulListItem backs GetNulListItem and NulListToStrings, and DropLastChar steps
 * FitTextToWidth back by whole UTF-8 characters. Character counts and cuts come from
 * common::CharCount and common::CutChars.
 */
#include "engine/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/codepage.h"

namespace engine {
namespace {

// Only the space character separates words, so a tab stays inside a word; Trim, by contrast,
// strips every byte up to blank.
bool IsBlank(char ch) { return ch == ' '; }

// Words of a line separated by runs of blanks, with the offset where each starts.
std::vector<std::size_t> WordStarts(std::string_view line) {
    // Each pass skips a run of blanks, records where the word begins, then skips the word.
    // Example: "  ab c" gives {2, 5}, and an empty or all-blank line gives no starts.
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        starts.push_back(i);
        while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    return starts;
}

// Drops the last UTF-8 character.
void DropLastChar(std::string& text) {
    if (text.empty()) return;
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.resize(i);
}

char LowerHex(int v) { return "0123456789abcdef"[v & 15]; }

}  // namespace

// Bytes are compared as unsigned, so bytes at or above 128 (parts of UTF-8 characters) are kept,
// and every byte from 0 to 32 counts as blank; an all-blank text yields an empty string.
std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    // Any other character, a blank included, counts as 0, so callers never see an error.
    return 0;
}

std::uint32_t HexToInt(std::string_view text) {
    std::uint32_t value = 0;
    for (char ch : text) {
        if (ch == ' ') continue;
        // Unsigned arithmetic wraps modulo 2^32, so more than eight digits keep only the last
        // eight. Example: "1 F" gives 1*16+15 = 31.
        value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(ch));
    }
    return value;
}

void URLDecode(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '+') {
            out += ' ';
        } else if (ch == '%') {
            // left counts the characters after the "%". Example: for "a%4" at i=1 it is 1, so byte
            // 4 is appended and the loop stops.
            const std::size_t left = text.size() - i - 1;
            if (left >= 2) {
                // Two digits form one byte, high digit first: "%2B" gives 2*16+11 = 43, a "+",
                // which stays a "+" because the blank rule only applies to literal plus signs.
                out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
                i += 2;
            } else {
                // A cut escape at the end: what is there is the value, and decoding stops.
                if (left == 1) out += static_cast<char>(HexDigitValue(text[i + 1]));
                break;
            }
        } else {
            out += ch;
        }
    }
    text = std::move(out);
}

void URLEncode(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // strchr also matches the terminating NUL of its set, so a NUL byte in the text would be
        // encoded without the second test.
        if (std::strchr(" %&+:=?", ch) != nullptr && ch != '\0') {
            const auto b = static_cast<unsigned char>(ch);
            out += '%';
            // Example: a blank (0x20) becomes "%20" and "?" (0x3F) becomes "%3f". LowerHex masks
            // its argument to the low four bits.
            out += LowerHex(b >> 4);
            out += LowerHex(b);
        } else {
            out += ch;
        }
    }
    text = std::move(out);
}

bool TryGetNulListItem(std::string_view list, int n, std::string& item) {
    item.clear();
    // Items are numbered from 1, so an n below 1 finds nothing.
    if (n < 1) return false;
    std::size_t pos = 0;
    for (int i = 1; pos < list.size(); ++i) {
        // A last item with no closing NUL ends at the end of the list and is still returned.
        const std::size_t end = std::min(list.find('\0', pos), list.size());
        if (end == pos) return false;  // the empty item closes the list
        if (i == n) {
            item.assign(list.substr(pos, end - pos));
            return true;
        }
        pos = end + 1;
    }
    return false;
}

std::string GetNulListItem(std::string_view list, int n) {
    std::string item;
    TryGetNulListItem(list, n, item);
    return item;
}

std::string StringsToNulList(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\0';
    }
    return out;
}

void NulListToStrings(std::string_view list, std::vector<std::string>& lines) {
    std::string item;
    // Appends to lines without clearing them. It stops at the first empty item or at the end, so a
    // second list behind the empty item is not read.
    for (int n = 1; TryGetNulListItem(list, n, item); ++n) lines.push_back(item);
}

std::optional<std::size_t> GetSecondNulList(std::span<const std::uint8_t> buffer) {
    std::size_t pos = 0;
    while (pos < buffer.size()) {
        // A zero at the start of an item is the empty item that ends the first list. Example:
        // "a\0\0b" moves from 0 to 2, finds the zero there and returns 3; nothing behind the empty
        // item yields none.
        if (buffer[pos] == 0) {
            if (pos + 1 < buffer.size()) return pos + 1;
            return std::nullopt;
        }
        while (pos < buffer.size() && buffer[pos] != 0) ++pos;
        ++pos;
    }
    return std::nullopt;
}

std::string GetWord(std::string_view line, int n) {
    // An n of 0 or less returns the whole line cut to 256 characters, while GetWordsFrom cuts to
    // 255.
    if (n <= 0) return Trim(common::CutChars(line, 256));
    const auto starts = WordStarts(line);
    // Asking for more words than the line has gives an empty string.
    if (static_cast<std::size_t>(n) > starts.size()) return {};
    const std::size_t b = starts[static_cast<std::size_t>(n) - 1];
    std::size_t e = b;
    while (e < line.size() && !IsBlank(line[e])) ++e;
    return Trim(line.substr(b, e - b));
}

std::string GetWordsFrom(std::string_view line, int n) {
    if (n <= 0) return Trim(common::CutChars(line, 255));
    const auto starts = WordStarts(line);
    if (static_cast<std::size_t>(n) > starts.size()) return {};
    // The rest keeps its inner blanks; only its ends are trimmed.
    return Trim(common::CutChars(line.substr(starts[static_cast<std::size_t>(n) - 1]), 255));
}

bool IsAtomText(std::string_view text) {
    for (char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch < 32 || ch == 127) return false;
        // strchr would also match NUL, but the control-character test above has already rejected
        // it.
        if (std::strchr(" \"(),:;<>@\\", c) != nullptr) return false;
    }
    return true;
}

int StrToIntTrim(std::string_view text) {
    const std::string t = Trim(text);
    int value = 0;
    const char* b = t.data();
    // from_chars accepts no plus sign, so one leading "+" is skipped by hand.
    if (!t.empty() && t[0] == '+') ++b;
    const auto [ptr, ec] = std::from_chars(b, t.data() + t.size(), value);
    // Partial parses such as "12a" and out-of-range values both give 0.
    if (ec != std::errc() || ptr != t.data() + t.size()) return 0;
    return value;
}

std::string FormatThousands(std::int64_t n) {
    const bool negative = n < 0;
    std::string digits = std::to_string(n);
    if (negative) digits.erase(0, 1);
    std::string out;
    const std::size_t len = digits.size();
    for (std::size_t i = 0; i < len; ++i) {
        // Digits are grouped without the sign. Example: 1234567 has length 7, so blanks go before
        // indices 1 and 4, giving "1 234 567".
        if (i > 0 && (len - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string PadRight(std::string_view text, std::size_t n) {
    std::string out(text);
    const std::size_t chars = common::CharCount(text);
    // A text that already has n characters or more is returned whole, never cut.
    if (chars < n) out.append(n - chars, ' ');
    return out;
}

std::string PadLeft(std::string_view text, std::size_t n) {
    const std::size_t chars = common::CharCount(text);
    if (chars >= n) return std::string(text);
    return std::string(n - chars, ' ') + std::string(text);
}

std::string ShortenText(std::string_view text, std::size_t n) {
    if (common::CharCount(text) <= n) return std::string(text);
    // Example: n = 8 keeps 5 characters plus "...". Below 3 only "..." remains, which can be
    // longer than n.
    return common::CutChars(text, n >= 3 ? n - 3 : 0) + "...";
}

std::string FitTextToWidth(std::string_view text, int width,
                           const std::function<int(std::string_view)>& measure) {
    std::string out(text);
    // Only a text strictly narrower than width is returned unchanged.
    if (measure(out) < width) return out;
    while (measure(out) > width && common::CharCount(out) > 4) DropLastChar(out);
    const std::size_t chars = common::CharCount(out);
    if (chars > 1) {
        // Up to three more characters then give way to "...", and at least one character always
        // remains; a one-character text gets no ending.
        const std::size_t drop = std::min<std::size_t>(chars - 1, 3);
        for (std::size_t i = 0; i < drop; ++i) DropLastChar(out);
        out += "...";
    }
    return out;
}

std::string TrimLeftChar(std::string_view text, char ch) {
    while (!text.empty() && text.front() == ch) text.remove_prefix(1);
    return std::string(text);
}

std::string TrimRightChar(std::string_view text, char ch) {
    while (!text.empty() && text.back() == ch) text.remove_suffix(1);
    return std::string(text);
}

// Trims left, then right, so a text made only of ch becomes empty.
std::string TrimChar(std::string_view text, char ch) { return TrimRightChar(TrimLeftChar(text, ch), ch); }

std::string StripTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}

std::string StripTrailingBackslashUnlessRoot(std::string_view path) {
    // Roots such as "C:\" and "\" keep their backslash, while "C:\dir\" becomes "C:\dir"; only one
    // backslash is ever removed.
    const bool driveRoot = path.size() == 3 && path[1] == ':' && path[2] == '\\';
    if (driveRoot || path == "\\") return std::string(path);
    return StripTrailingBackslash(path);
}

std::optional<std::size_t> StrIPos(std::string_view text, std::string_view part) {
    // Only ASCII A-Z are folded; other bytes must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                [&](char a, char b) { return lower(a) == lower(b); });
    // An empty part matches at offset 0.
    if (it == text.end() && !part.empty()) return std::nullopt;
    return static_cast<std::size_t>(it - text.begin());
}

void StrTrimInPlace(std::string& text) {
    // Only the space character is trimmed here, unlike Trim.
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text.clear();
        return;
    }
    // The trailing blanks go first, so b is still the right offset for the leading cut.
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, b);
}

bool BuffersEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // The empty check keeps memcmp from being called with the data pointers of empty spans.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

common::TDateTime TimeStampToDateTime(const TimeStamp& stamp) {
    common::CivilTime t;
    t.year = stamp.year;
    t.month = stamp.month;
    t.day = stamp.day;
    t.hour = stamp.hours;
    t.minute = stamp.minutes;
    t.second = stamp.seconds;
    // TryEncodeDateTime yields nothing for an impossible date, and that becomes 0.
    return common::TryEncodeDateTime(t).value_or(0.0);
}

void EncodeLogTargets(bool toFile, bool toDisplay, std::int32_t& enabled, std::uint8_t& flags) {
    if (!toFile && !toDisplay) {
        enabled = 0;
        flags = 0;
        return;
    }
    enabled = -1;
    // The bits say where not to log: file only gives flags 1, display only gives 2, and both give
    // 0. Since enabled = -1 is non-zero, IsLogToDisplay and IsLogToFile read these back.
    flags = static_cast<std::uint8_t>((toDisplay ? 0 : 1) + (toFile ? 0 : 2));
}

}  // namespace engine
