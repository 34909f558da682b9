/*
 * Unit tests for the shared helpers: Windows-1250 and CP852 conversion, character-safe cutting,
 * record field access and bounds, date encoding, NUL lists, and atomic file writing and reading.
 * Each test builds its inputs inline. The file tests work in a testsupport::TempDir, which removes
 * its directory afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/datetime.h"
#include "common/dos_codepage.h"
#include "common/nul_list.h"
#include "common/record.h"
#include "common/short_string.h"
#include "common/testsupport/temp_root.h"

using namespace common;

TEST(CodePage, Cp1250CzechLettersAndRoundTrip) {
    // "Žluťoučký kůň úpěl ďábelské ódy" in Windows-1250.
    const std::string bytes =
        "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 \xF3\x64y";
    EXPECT_EQ(Cp1250ToUtf8(bytes), "Žluťoučký kůň úpěl ďábelské ódy");
    EXPECT_EQ(Utf8ToCp1250("Žluťoučký kůň úpěl ďábelské ódy"), bytes);
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Checks that every one of the 256 bytes survives a decode and re-encode unchanged.
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
    // Each character Windows-1250 lacks becomes a single '?', not one per UTF-8 byte.
    EXPECT_EQ(Utf8ToCp1250("日本"), "??");
}

TEST(CodePage, Cp852AndByteTables) {
    // "Příliš" in CP852: P 0xFD i 0xA1 i 0xE7 ... checked against the DOS code page.
    EXPECT_EQ(Cp852ToUtf8("P\xFD\xA1li\xE7"), "Příliš");
    EXPECT_EQ(Utf8ToCp852("Příliš"), "P\xFD\xA1li\xE7");
    EXPECT_EQ(DosToWin("P\xFD\xA1li\xE7"), Utf8ToCp1250("Příliš"));
    EXPECT_EQ(WinToDos(Utf8ToCp1250("Příliš")), "P\xFD\xA1li\xE7");
}

TEST(CodePage, CutCharsNeverSplitsACharacter) {
    EXPECT_EQ(CutChars("ěščř", 2), "ěš");
    EXPECT_EQ(CharCount("ěščř"), 4u);
    // Ten characters are cut to the eight an IdString holds.
    IdString id("0000000123");
    EXPECT_EQ(id.str(), "00000001");
}

TEST(Record, FieldsLittleEndianAndBounds) {
    Bytes buf(32, 0);
    RecordWriter w(buf);
    w.U32(0, 0x01020304);
    w.I16(4, -2);
    w.F64(8, 1.5);
    // The text is longer than the 8-byte room, so the writer cuts it and the length byte becomes
    // 8.
    w.ShortStr(16, 8, "Šárka a dlouhé jméno");
    EXPECT_EQ(buf[0], 0x04);
    EXPECT_EQ(buf[3], 0x01);
    RecordView r(buf);
    EXPECT_EQ(r.U32(0), 0x01020304u);
    EXPECT_EQ(r.I16(4), -2);
    EXPECT_DOUBLE_EQ(r.F64(8), 1.5);
    EXPECT_EQ(buf[16], 8);
    EXPECT_EQ(r.ShortStr(16, 8), "Šárka a ");
    // Offset 30 plus 4 bytes passes the 32-byte end, so the read throws.
    EXPECT_THROW(r.U32(30), std::out_of_range);
    EXPECT_THROW(w.Bytes(31, AsBytes("ab")), std::out_of_range);
    buf[16] = 200;  // damaged length byte is cut to the room
    EXPECT_EQ(r.ShortStr(16, 8).size(), 8u + 2u);  // 8 characters, two of them two-byte in UTF-8
}

TEST(DateTime, EpochDosAndWeekday) {
    EXPECT_DOUBLE_EQ(EncodeDateTime({1899, 12, 30}), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime({1970, 1, 1}), 25569.0);
    const TDateTime t = EncodeDateTime({2026, 12, 12, 13, 45, 30});
    EXPECT_EQ(DecodeDateTime(t), (CivilTime{2026, 12, 12, 13, 45, 30, 0}));
    EXPECT_EQ(IsoDayOfWeek(t), 6);  // Saturday
    EXPECT_EQ(IsoDayOfWeek(EncodeDateTime({2026, 12, 14})), 1);
    const std::uint32_t dos = DateTimeToDos(t);
    // The upper 16 bits hold the DOS date: years since 1980 from bit 9 up, the month in bits 5 to
    // 8, and the day in bits 0 to 4.
    EXPECT_EQ(dos >> 16, static_cast<std::uint32_t>((46 << 9) | (12 << 5) | 12));
    EXPECT_EQ(DecodeDateTime(*DosToDateTime(dos)), (CivilTime{2026, 12, 12, 13, 45, 30, 0}));
    EXPECT_FALSE(DosToDateTime(0).has_value());  // month 0
    // A time before the DOS range encodes as 0, the same value that DosToDateTime rejects.
    EXPECT_EQ(DateTimeToDos(EncodeDateTime({1979, 12, 31})), 0u);
    EXPECT_EQ(FormatTime(t), "13:45:30");
    EXPECT_EQ(FormatDate(t), "12.12.2026");
}

TEST(NulList, JoinAndSplit) {
    const std::string joined = JoinNulList({"a", "bc"});
    EXPECT_EQ(joined, std::string("a\0bc\0\0", 6));
    EXPECT_EQ(SplitNulList(joined), (std::vector<std::string>{"a", "bc"}));
    // The double NUL ends the list, so y is never read.
    EXPECT_EQ(SplitNulList(std::string("x\0\0y\0", 5)), (std::vector<std::string>{"x"}));
    EXPECT_EQ(SplitNulList("tail"), (std::vector<std::string>{"tail"}));
    EXPECT_TRUE(SplitNulList("").empty());
}

TEST(AtomicFile, FailedReplaceLeavesOldFileWhole) {
    testsupport::TempDir dir;
    const auto target = dir / "data.bin";
    ASSERT_FALSE(WriteFileAtomic(target, std::string_view("old contents")));
    // Making the directory read-only keeps the temporary file from being created, so the replace
    // fails.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const bool root = geteuid() == 0;  // root writes anyway; the check below then sees the new file
    const auto ec = WriteFileAtomic(target, std::string_view("new"));
    // Write access is restored before the checks, so a failing expectation still leaves the
    // directory writable.
    chmod(dir.path().c_str(), 0755);
    if (!root) {
        EXPECT_TRUE(ec);
        EXPECT_EQ(testsupport::ReadFile(target), "old contents");
    }
    // A target that is a directory cannot be replaced: the error comes back and no temporary is left.
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "sub" / "x");
    EXPECT_TRUE(WriteFileAtomic(dir / "sub" / "x", std::string_view("y")));
    // Only x remains in sub, which shows that no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 1);
}

TEST(AtomicFile, ReadingADirectoryOrAMissingFileGivesNothing) {
    testsupport::TempDir dir;
    // A directory is not a readable file, so both readers return an empty optional.
    EXPECT_FALSE(ReadFileBytes(dir.path()).has_value());
    EXPECT_FALSE(ReadFileText(dir.path()).has_value());
    EXPECT_FALSE(ReadFileBytes(dir / "missing").has_value());
}
