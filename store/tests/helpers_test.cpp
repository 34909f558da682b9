/*
 * Checks the store's small helpers with fixed inputs: number and hex formatting, DOS-style path
 * and text handling, and field unscrambling paired with adminlib's scrambler. It also covers the
 * Windows-1250 and other character rows, DOS file dates, and the record file layer with its open
 * modes and I/O result. The record file test depends on global state, the default open mode and
 * the last error, and each setting carries into the steps after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "adminlib/field_scrambler.h"
#include "common/codepage.h"
#include "common/dos_codepage.h"
#include "common/testsupport/temp_root.h"
#include "store/charset.h"
#include "store/dates.h"
#include "store/io_state.h"
#include "store/path_helpers.h"
#include "store/record_file.h"
#include "store/text_helpers.h"
#include "store/unscramble.h"

namespace {

using namespace store;

TEST(TextHelpers, NumbersAndHex) {
    // When the width is too small, NumToStrPadded keeps the leading digits; when it is larger, it
    // right-aligns with blanks; at width 0 it pads nothing. IntToStrZeroPadded keeps the trailing
    // digits instead, so 123 at width 2 gives 23.
    EXPECT_EQ(NumToStrPadded(123456, 4), "1234");
    EXPECT_EQ(NumToStrPadded(7, 3), "  7");
    EXPECT_EQ(NumToStrPadded(-12, 0), "-12");
    EXPECT_EQ(IntToStrZeroPadded(7, 2), "07");
    EXPECT_EQ(IntToStrZeroPadded(123, 2), "23");
    EXPECT_EQ(IntToHex8(0x00001A2B), "00001A2B");
    EXPECT_EQ(IntToHex4(0xBEEF), "BEEF");
    // Blanks are skipped and either case is accepted, so 0, a, 1, F give 0xA1F.
    EXPECT_EQ(HexStrToInt("0a 1F"), 0xA1Fu);
    // Only exactly eight upper-case hex digits pass.
    EXPECT_TRUE(IsHex8Text("00001A2B"));
    EXPECT_FALSE(IsHex8Text("00001a2b"));
    EXPECT_FALSE(IsHex8Text("1A2B"));
    // 0x80000000 is negative as a signed 32-bit value but the larger one when compared unsigned.
    EXPECT_EQ(CompareUnsigned32(0x80000000u, 1), 1);
    EXPECT_EQ(CompareUnsigned32(1, 0x80000000u), -1);
    EXPECT_TRUE(IsGreaterUnsigned(0xFFFFFFFFu, 1));
}

TEST(TextHelpers, TextsAndPaths) {
    EXPECT_EQ(ShortUpperCase("žluťoučký kůň"), "ŽLUŤOUČKÝ KŮŇ");
    EXPECT_EQ(ShortLowerCase("ŠÁRKA"), "šárka");
    // Tabs, blanks and CR LF are removed from both ends; TrimRightShort keeps the leading blanks.
    EXPECT_EQ(TrimShort("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimRightShort("  a  "), "  a");
    std::string s = "ab";
    // Pads the text to 4 characters with blanks.
    PadRightBlanks(s, 4, 10);
    EXPECT_EQ(s, "ab  ");
    // Tab stops fall every 8 columns, so after a the tab gives 7 blanks; the second argument caps
    // the result, so a lone tab gives 3.
    EXPECT_EQ(ExpandTabs("a\tb", 255), "a       b");
    EXPECT_EQ(ExpandTabs("\t", 3), "   ");
    const std::string p26 = "C:\\POSTA\\SCHRANKY\\A.TXT12X";
    ASSERT_EQ(p26.size(), 26u);
    EXPECT_EQ(ShortenWithEllipsis(p26, 15), "C:\\..." + p26.substr(26 - 9));
    EXPECT_EQ(ShortenWithEllipsis("short", 15), "short");
    EXPECT_EQ(ParenthesisContentUpper("Jan Novák (jnovak)"), "JNOVAK");
    // If the closing parenthesis comes before the opening one, the whole text is upper-cased.
    EXPECT_EQ(ParenthesisContentUpper("a)b(c"), "A)B(C");
    // A leading dot does not start an extension; otherwise the text after the first dot is
    // returned.
    EXPECT_EQ(ExtractExtWithoutDot(".abc"), "");
    EXPECT_EQ(ExtractExtWithoutDot("a.b.c"), "b.c");
    EXPECT_EQ(StripExtension("MVYX.EMI"), "MVYX");
    EXPECT_EQ(StripExtension(".EMI"), ".EMI");
    // The base name ends at the first dot and the extension starts at the last, so .C is in
    // neither; SplitFileName below splits the same way.
    EXPECT_EQ(ExtractFileBaseName("C:\\A\\B.C.D"), "B");
    EXPECT_EQ(ShortExtractFileExt("C:\\A\\B.C.D"), ".D");
    // With a drive, only the drive is removed; without one, the leading backslash is removed.
    EXPECT_EQ(StripDriveAndRoot("C:\\A\\B"), "\\A\\B");
    EXPECT_EQ(StripDriveAndRoot("\\A\\B"), "A\\B");
    EXPECT_EQ(ExtractDirWithoutDrive("C:\\A\\B.TXT", false), "\\A\\");
    EXPECT_EQ(ExtractDirWithoutDrive("C:\\A\\B.TXT", true), "C:\\A\\");
    EXPECT_EQ(AddTrailingBackslash("C:\\A"), "C:\\A\\");
    EXPECT_EQ(AddTrailingBackslash("C:\\A\\"), "C:\\A\\");
    EXPECT_EQ(RemoveTrailingBackslashNotRoot("C:\\"), "C:\\");
    EXPECT_EQ(RemoveTrailingBackslashNotRoot("C:\\A\\"), "C:\\A");
    const auto parts = SplitFileName("C:\\A\\B.C.D", 255, 8, 4);
    EXPECT_EQ(parts.dir, "C:\\A\\");
    EXPECT_EQ(parts.base, "B");
    EXPECT_EQ(parts.ext, ".D");
}

TEST(Unscramble, VectorsAndRoundTrip) {
    EXPECT_EQ(UnscrambleText(""), "");
    EXPECT_EQ(UnscrambleText("Q"), "Q");
    // One round by hand: s1 ^= s2 -> 03; swap -> 42 03; xor with positions -> 43 01.
    EXPECT_EQ(UnscrambleText("AB"), std::string("C\x01", 2));
    // Every length from 0 to 255 is tried, with byte i set to i*37+len cut to eight bits. After
    // ScrambleField and then UnscrambleField, the buffer must be unchanged, length byte included.
    for (int len = 0; len <= 255; ++len) {
        std::uint8_t buf[256];
        buf[0] = static_cast<std::uint8_t>(len);
        for (int i = 1; i <= len; ++i) buf[i] = static_cast<std::uint8_t>(i * 37 + len);
        std::uint8_t copy[256];
        std::copy(buf, buf + 256, copy);
        adminlib::ScrambleField(buf);
        // Scrambling must change the bytes only from 3 characters on.
        if (len >= 3) {
            EXPECT_NE(std::string(buf, buf + len + 1), std::string(copy, copy + len + 1));
        }
        UnscrambleField(buf);
        // The ASSERT stops at the first failing length and prints it.
        ASSERT_EQ(std::string(buf, buf + len + 1), std::string(copy, copy + len + 1)) << len;
    }
}

TEST(Charset, Windows1250RowsDifferFromThePublishedOnesOnlyWhereTold) {
    int sameFrom = 0, sameTo = 0;
    // Each row has 128 entries, for bytes 0x80 to 0xFF, indexed by the byte minus 0x80.
    const auto& from = FromStoreRow(kCharsetWin1250);
    const auto& to = ToStoreRow(kCharsetWin1250);
    // The published mappings, through the Unicode of each byte.
    auto unicodeOf852 = [](unsigned char b) {
        std::size_t pos = 0;
        return common::NextCodePoint(common::Cp852ToUtf8(std::string(1, static_cast<char>(b))), pos);
    };
    for (int i = 0; i < 128; ++i) {
        const auto b = static_cast<unsigned char>(0x80 + i);
        // UnicodeToCp1250 returns a negative value when no byte matches, and such an entry never
        // counts.
        const int win = common::UnicodeToCp1250(unicodeOf852(b));
        if (win >= 0 && from[i] == win) ++sameFrom;
        const char32_t cp = common::Cp1250ToUnicode(b);
        // A to entry counts if some CP852 byte has the same Unicode as the Windows-1250 byte.
        for (int d = 0x80; d < 0x100; ++d)
            if (unicodeOf852(static_cast<unsigned char>(d)) == cp && to[i] == d) ++sameTo;
        // The shared byte tables of common/ are the same rows.
        EXPECT_EQ(from[i], common::DosToWinByte(b)) << i;
        EXPECT_EQ(to[i], common::WinToDosByte(b)) << i;
    }
    // 90 of the 128 entries follow the published mapping in each direction; the rest are the rows'
    // own choices, and some are pinned below.
    EXPECT_EQ(sameFrom, 90);
    EXPECT_EQ(sameTo, 90);
    EXPECT_EQ(from[0xB0 - 0x80], 0x20);
    EXPECT_EQ(from[0xF2 - 0x80], 0xB8);
    EXPECT_EQ(from[0xFA - 0x80], 0xB7);
    EXPECT_EQ(from[0xFE - 0x80], 0x95);
    EXPECT_EQ(from[0x9F - 0x80], 0xE8);  // č
    EXPECT_EQ(to[0x96 - 0x80], '-');
    EXPECT_EQ(to[0x84 - 0x80], '"');
    EXPECT_EQ(to[0x95 - 0x80], 0xFE);
    EXPECT_EQ(to[0xE8 - 0x80], 0x9F);  // č
    // Uses to[0x16] and to[0x68], both checked above; the blank passes through unchanged.
    EXPECT_EQ(ConvertToStoreCharset(kCharsetWin1250, "\x96 \xE8"), "- \x9F");
}

TEST(Charset, AsciiUpperAndConversions) {
    const std::string cp852 = common::Utf8ToCp852("čŘłĐçÇžáé");
    // For the ASCII charset some letters lose their diacritics and others keep their CP852 bytes,
    // as the expected string shows.
    EXPECT_EQ(ConvertFromStoreCharset(kCharsetAscii, cp852, true), "cRlD\x87\x80zae");
    EXPECT_EQ(ConvertFromStoreCharset(kCharsetWin1250, cp852, true), common::Utf8ToCp1250("čŘłĐçÇžáé"));
    // Without diacritics the letters go to ASCII first; what stays above 0x7F takes the row.
    EXPECT_EQ(ConvertFromStoreCharset(kCharsetWin1250, "\x9F\xB0\x80", false), "c \xC7");
    EXPECT_EQ(UpperCaseNational(common::Utf8ToCp852("příliš žluťoučký kůň")),
              common::Utf8ToCp852("PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ"));
    EXPECT_EQ(UpperCaseNational("\xFE"), " ");
    EXPECT_EQ(ConvertToStoreCharset(kCharsetAscii, "\xE8"), "\xE8");
    // Kamenický: č is 0x87 there.
    EXPECT_EQ(ConvertFromStoreCharset(kCharsetKamenicky, "\x9F", true), "\x87");
    EXPECT_EQ(ConvertToStoreCharset(kCharsetKamenicky, "\x87"), "\x9F");
    char buf[] = "\x9F\xA0";
    // sizeof buf is 3, counting the terminating zero; the Cp852 charset leaves the bytes as they
    // are.
    ConvertBufferFromStoreCharset(kCharsetCp852, buf, sizeof buf, true);
    EXPECT_STREQ(buf, "\x9F\xA0");
    ConvertBufferFromStoreCharset(kCharsetCoreConverted, buf, sizeof buf, true);
    EXPECT_STREQ(buf, "\xE8\xE1");  // ISO-8859-2
    // Without conversion only the diacritics go: 0xE8 is CP852 "Ŕ", 0xE1 "ß" has none.
    ConvertBufferFromStoreCharset(kCharsetWin1250, buf, sizeof buf, false);
    EXPECT_STREQ(buf, "R\xE1");
}

TEST(Dates, DosDates) {
    // Zero decodes to the same record as kDosDate1980, yet FileDateToStr gives empty text for it.
    EXPECT_EQ(DecodeFileDate(0), (DateRecord{1980, 1, 1, 0, 0, 0}));
    EXPECT_EQ(DecodeFileDate(kDosDate1980), (DateRecord{1980, 1, 1, 0, 0, 0}));
    const DateRecord r{2026, 12, 12, 4, 30, 58};
    EXPECT_EQ(DecodeFileDate(EncodeFileDate(r)), r);
    // A day that cannot exist encodes to kDosDate1980.
    EXPECT_EQ(EncodeFileDate(DateRecord{2026, 2, 30, 0, 0, 0}), kDosDate1980);
    // The text form is day.month.two-digit year followed by hours and minutes; seconds are
    // dropped.
    EXPECT_EQ(DateRecordToStr(r), "12.12.26 04:30");
    EXPECT_EQ(FileDateToStr(0), "");
    EXPECT_EQ(FileDateToStr(EncodeFileDate(r)), "12.12.26 04:30");
}

TEST(RecordFile, ReadAtTheEndAndSharing) {
    testsupport::TempDir dir;
    const std::string name = (dir / "LIST.DAT").string();
    RecordFile f(name);
    // The record size is 4 and WinBlockWrite counts records, so writing 2 stores 8 of the 10 bytes
    // and WinFileSize reports 2.
    WinRewrite(f, 4);
    ASSERT_EQ(TakeIOResult(), 0);
    std::uint32_t done = 0;
    WinBlockWrite(f, "abcdefghij", 2, &done);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(WinFileSize(f), 2);
    WinCloseFile(f);

    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(f, 4);
    ASSERT_EQ(TakeIOResult(), 0);
    char buf[16] = {};
    // Asking for 3 records from a 2-record file returns 2, with result 0.
    WinBlockRead(f, buf, 3, &done);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(TakeIOResult(), 0);
    EXPECT_TRUE(WinEof(f));
    // A read at end of file reports whatever last error is set: 0 gives 0, 38 gives 38.
    SetLastError(0);
    WinBlockRead(f, buf, 1, &done);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(TakeIOResult(), 0);
    SetLastError(38);
    WinBlockRead(f, buf, 1, &done);
    EXPECT_EQ(TakeIOResult(), 38);

    // A second reader may share; an exclusive open may not while it is open.
    RecordFile g(name);
    // g opens with record size 1 while f is still open for shared reading.
    WinReset(g, 1);
    EXPECT_EQ(TakeIOResult(), 0);
    WinCloseFile(g);
    // SetDefaultOpenMode applies to later WinReset calls. The exclusive open is refused with 32
    // while f is open and succeeds once f is closed.
    SetDefaultOpenMode(kOpenReadWriteExclusive);
    WinReset(g, 1);
    EXPECT_EQ(TakeIOResult(), 32);
    WinCloseFile(f);
    WinReset(g, 1);
    EXPECT_EQ(TakeIOResult(), 0);
    // And now the exclusive holder refuses the shared reader.
    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(f, 1);
    EXPECT_EQ(TakeIOResult(), 32);
    WinCloseFile(g);

    RecordFile missing((dir / "NONE.DAT").string());
    // A missing file gives 2.
    WinReset(missing, 1);
    EXPECT_EQ(TakeIOResult(), 2);
}

}  // namespace
