/*
 * Table tests for the engine's text helpers. They cover dotted IP parsing and printing, host name
 * cleanup, word picking, trimming and padding, thousands grouping, URL coding, NUL-separated
 * string lists, log target flags, width fitting, and a line reader over a file descriptor. The
 * literal inputs pin down how malformed, empty and overlong input is treated, not only the normal
 * path.
 */
#include "engine/text_utils.h"

#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "common/testsupport/temp_root.h"
#include "engine/file_reader.h"
#include "engine/ip_utils.h"

namespace engine {
namespace {

// Each octet takes at most three characters. "0045" reads as 004 and gives 4, "1234" reads as 123
// and leaves the 4 unused, while "4567" reads as 456, which is over 255 and invalid. Invalid text
// always yields 0, and outer spaces are trimmed.
TEST(IPUtils, ParseIPTable) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t value;
    } cases[] = {
        {" 10.0.0.1 ", true, MakeIP(10, 0, 0, 1)},
        {"1.2.3.", false, 0},
        {"1.2.3.4567", false, 0},  // 456 > 255
        {"1.2.3.0045", true, MakeIP(1, 2, 3, 4)},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"0.0.0.0", true, 0},
        {"256.1.1.1", false, 0},
        {".1.1.1", false, 0},
        {"1.1.1", false, 0},
        {"a.1.1.1", false, 0},
        {"1234.1.1.1", true, MakeIP(123, 1, 1, 1)},  // only the first three characters of an octet count
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // Presetting the flag to the wrong answer proves that ParseIP writes it on every call.
        bool valid = !c.valid;
        EXPECT_EQ(ParseIP(c.text, valid), c.value) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
        EXPECT_EQ(IsValidIP(c.text), c.valid) << c.text;
    }
    bool valid = true;
    // Unlike ParseIP, a leading space makes this form invalid, and it yields 0.
    EXPECT_EQ(ParseGateIP(" 10.0.0.1", valid), 0u);  // INI values are not trimmed
    EXPECT_FALSE(valid);
}

TEST(IPUtils, TextForms) {
    EXPECT_EQ(IPToStr(MakeIP(192, 168, 1, 20)), "192.168.1.20");
    EXPECT_EQ(IPToStr(0), "");
    EXPECT_EQ(IPToStrDef(0), "0.0.0.0");
    std::string t = "x";
    SetNullIPStr(t);
    EXPECT_EQ(t, "0.0.0.0");
    EXPECT_EQ(CleanHostName(" mail . firma.cz "), "mail.firma.cz");
    // Spaces around each dot are removed, but an empty label between two dots makes the whole
    // result empty.
    EXPECT_EQ(CleanHostName("a. .b"), "");
}

TEST(TextUtils, ConversionTable) {
    // Words are counted from 1, and a run of spaces is one separator. Index 0 returns the text
    // unchanged, and an index past the last word gives "".
    EXPECT_EQ(GetWord("a  b c", 2), "b");
    EXPECT_EQ(GetWord("a  b c", 0), "a  b c");
    EXPECT_EQ(GetWord("  a  b c", 1), "a");
    EXPECT_EQ(GetWord("a b", 3), "");
    EXPECT_EQ(GetWordsFrom("a  b   c d ", 2), "b   c d");
    // The limit includes the three dots: 7 characters plus "..." make 10. A text exactly at the
    // limit is not cut, and the Czech case counts characters, not UTF-8 bytes.
    EXPECT_EQ(ShortenText("abcdefghijkl", 10), "abcdefg...");
    EXPECT_EQ(ShortenText("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(ShortenText("žluťoučký kůň", 10), "žluťouč...");
    EXPECT_EQ(TrimRightChar("xxx", 'x'), "");
    EXPECT_EQ(TrimChar("xxaxbxx", 'x'), "axb");
    EXPECT_EQ(TrimLeftChar("xxab", 'x'), "ab");
    EXPECT_EQ(FormatThousands(-1234), "-1 234");
    EXPECT_EQ(FormatThousands(1234567), "1 234 567");
    EXPECT_EQ(FormatThousands(123), "123");
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    // Width is counted in characters, so "č" needs two spaces to reach 3. A longer text is
    // returned unchanged, not cut.
    EXPECT_EQ(PadLeft("č", 3), "  č");
    EXPECT_EQ(PadLeft("abcd", 3), "abcd");
    EXPECT_EQ(StrToIntTrim(" 42 "), 42);
    EXPECT_EQ(StrToIntTrim("-7"), -7);
    // Any non-numeric remainder after trimming makes the result 0.
    EXPECT_EQ(StrToIntTrim("4x"), 0);
    EXPECT_EQ(StripTrailingBackslash("C:\\Mail\\"), "C:\\Mail");
    EXPECT_EQ(StripTrailingBackslashUnlessRoot("C:\\"), "C:\\");
    EXPECT_EQ(StripTrailingBackslashUnlessRoot("C:\\Mail\\"), "C:\\Mail");
    // The search ignores case, and the position is 0-based; a miss is nullopt.
    EXPECT_EQ(StrIPos("Hello World", "WORLD"), 6u);
    EXPECT_EQ(StrIPos("Hello", "x"), std::nullopt);
    std::string b = "  a b  ";
    StrTrimInPlace(b);
    EXPECT_EQ(b, "a b");
    // The space inside "1 f" is skipped, and an invalid hex digit counts as 0.
    EXPECT_EQ(HexToInt("1 f"), 0x1Fu);
    EXPECT_EQ(HexDigitValue('g'), 0);
    EXPECT_EQ(HexDigitValue('b'), 11);
    // A high byte such as 0xE8 is accepted, while DEL, whitespace and the listed specials are
    // rejected.
    EXPECT_TRUE(IsAtomText("abc-\xE8"));
    for (const char* bad : {"a b", "a\tb", "a\"", "(x", "a,b", "a:b", "a;b", "<", ">", "a@b", "a\\b", "\x7F"})
        EXPECT_FALSE(IsAtomText(bad)) << bad;
    const std::uint8_t x[] = {1, 2}, y[] = {1, 2}, z[] = {1, 3};
    EXPECT_TRUE(BuffersEqual(x, y));
    EXPECT_FALSE(BuffersEqual(x, z));
    EXPECT_TRUE(BuffersEqual({}, {}));
    // The third value is weighted 16384 and the second 4096: 4 + 2·4096 + 3·16384 = 57348.
    EXPECT_EQ(ComposeFlagWord(4, 2, 3), 4u + 2 * 4096 + 3 * 16384);
}

TEST(TextUtils, URLCoding) {
    struct Case {
        const char* in;
        const char* out;
    } decode[] = {{"a%20b+c", "a b c"}, {"%c5%BE", "\xC5\xBE"}, {"x%z1y", "x\x01y"}, {"ab%4", "ab\x04"}, {"ab%", "ab"}};
    for (const auto& c : decode) {
        std::string t = c.in;
        URLDecode(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
    std::string z = "%zz";
    URLDecode(z);
    EXPECT_EQ(z, std::string(1, '\0'));
    std::string t = "a=b c";
    URLEncode(t);
    // Encoded bytes use lowercase hex, and "=", space and the separators in the next case are all
    // escaped.
    EXPECT_EQ(t, "a%3db%20c");
    t = "x:y?&+%";
    URLEncode(t);
    EXPECT_EQ(t, "x%3ay%3f%26%2b%25");
}

TEST(TextUtils, NulListsAndLogTargets) {
    // Two NUL lists back to back: "ab" and "cd", an empty item that ends the first list, then "ef"
    // starting at byte 7. Items are numbered from 1.
    const std::string list("ab\0cd\0\0ef\0", 10);
    EXPECT_EQ(GetNulListItem(list, 1), "ab");
    EXPECT_EQ(GetNulListItem(list, 2), "cd");
    EXPECT_EQ(GetNulListItem(list, 3), "");  // the empty item ends the first list
    std::string item;
    EXPECT_FALSE(TryGetNulListItem(list, 3, item));
    EXPECT_FALSE(TryGetNulListItem("", 1, item));
    std::vector<std::string> lines;
    NulListToStrings(list, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(StringsToNulList({"x", "y"}), std::string("x\0y\0", 4));
    const auto second = GetSecondNulList({reinterpret_cast<const std::uint8_t*>(list.data()), list.size()});
    EXPECT_EQ(second, 7u);
    const std::string noSecond("ab\0", 3);
    EXPECT_EQ(GetSecondNulList({reinterpret_cast<const std::uint8_t*>(noSecond.data()), noSecond.size()}), std::nullopt);

    std::int32_t enabled = 5;
    std::uint8_t flags = 9;
    // Starting from 5 and 9 shows both outputs are overwritten: both false give 0 and 0, (true,
    // false) gives -1 and 1, and (false, true) gives flag 2, which reads as display but not file.
    EncodeLogTargets(false, false, enabled, flags);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(flags, 0);
    EncodeLogTargets(true, false, enabled, flags);
    EXPECT_EQ(enabled, -1);
    EXPECT_EQ(flags, 1);
    EncodeLogTargets(false, true, enabled, flags);
    EXPECT_EQ(flags, 2);
    EXPECT_TRUE(IsLogToDisplay(-1, 2));
    EXPECT_FALSE(IsLogToFile(-1, 2));
    EXPECT_FALSE(IsLogToDisplay(0, 0));
}

TEST(TextUtils, FitTextToWidthWithFixedWidthFont) {
    // Each character measures 10 units, so width 100 fits 7 characters plus "..." when the text is
    // too long. At width 10, "ab" still keeps one character, even though "a..." measures 40.
    const auto measure = [](std::string_view t) { return static_cast<int>(t.size()) * 10; };
    EXPECT_EQ(FitTextToWidth("abc", 100, measure), "abc");
    EXPECT_EQ(FitTextToWidth("abcdefghijklmno", 100, measure), "abcdefg...");
    EXPECT_EQ(FitTextToWidth("ab", 10, measure), "a...");
}

TEST(TextUtils, LineReaderSplitsAtCrOrLfAndSwallowsTheByteAfterCr) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "f.txt", "one\r\ntwo\nthree-long\rxfour");
    const int fd = ::open((dir / "f.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TFileReader reader;
    InitFileReader(reader, false);
    std::string line;
    std::vector<std::string> lines;
    while (ReadTextLine(fd, line, reader, 5)) lines.push_back(line);
    ::close(fd);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

}  // namespace
}  // namespace engine
