// The CP852 / Windows-1250 byte tables against their rows in tests/data/codepage_rows.txt. Bytes the
// rows do not list must go to the same character of the other code page; glibc's iconv is the
// independent judge of what "the same character" is.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "common/codepage.h"
#include "common/dos_codepage.h"

namespace common {
namespace {

using Rows = std::map<int, int>;

std::map<std::string, Rows> LoadRows() {
    std::ifstream in(std::string(MAILVYX_TEST_DATA) + "/codepage_rows.txt");
    std::map<std::string, Rows> tables;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string table, from, to;
        if (!(fields >> table >> from >> to)) continue;
        const int source = std::stoi(from, nullptr, 16);
        EXPECT_TRUE(tables[table].emplace(source, std::stoi(to, nullptr, 16)).second)
            << table << " lists " << from << " twice";
    }
    return tables;
}

const std::map<std::string, Rows>& AllRows() {
    static const auto rows = LoadRows();
    return rows;
}

// One byte through iconv; nullopt when the source byte has no character or the target lacks it.
std::optional<unsigned char> IconvByte(const char* from, const char* to, unsigned char byte) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return std::nullopt;
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof(out);
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || rc > 0 || sizeof(out) - outLeft != 1) return std::nullopt;
    return static_cast<unsigned char>(out[0]);
}

std::string Hex(int b) {
    char buf[8];
    std::snprintf(buf, sizeof(buf), "0x%02X", b);
    return buf;
}

struct Pair {
    const char* rows;
    const ByteTable& (*table)();
    const char* from;
    const char* to;
};

TEST(CodePageTables, WinDosPairFollowsRowsAndSameCharacterElsewhere) {
    for (const Pair& p : {Pair{"win_to_dos", &WinToDosTable, "WINDOWS-1250", "CP852"},
                          Pair{"dos_to_win", &DosToWinTable, "CP852", "WINDOWS-1250"}}) {
        ASSERT_TRUE(AllRows().count(p.rows)) << p.rows;
        const Rows& rows = AllRows().at(p.rows);
        EXPECT_EQ(rows.size(), 38u) << p.rows << ": 90 of the 128 bytes go to the same character";
        for (int b = 0x80; b <= 0xFF; ++b) {
            const int got = p.table()[b - 0x80];
            if (auto it = rows.find(b); it != rows.end()) {
                EXPECT_EQ(got, it->second) << p.rows << " " << Hex(b);
            } else {
                const auto same = IconvByte(p.from, p.to, static_cast<unsigned char>(b));
                ASSERT_TRUE(same.has_value()) << p.rows << " " << Hex(b) << " has no counterpart but no row";
                EXPECT_EQ(got, *same) << p.rows << " " << Hex(b);
            }
        }
    }
}

TEST(CodePageTables, LetterTablesFollowRows) {
    for (const auto& [name, table] :
         {std::pair{"plain", &DosPlainTable}, std::pair{"upper", &DosUpperTable}}) {
        ASSERT_TRUE(AllRows().count(name)) << name;
        const Rows& rows = AllRows().at(name);
        for (int b = 0x80; b <= 0xFF; ++b) {
            auto it = rows.find(b);
            EXPECT_EQ(table()[b - 0x80], it == rows.end() ? b : it->second) << name << " " << Hex(b);
        }
    }
}

TEST(CodePageTables, ByteFunctionsUseTheTablesAndKeepAscii) {
    for (int b = 0; b <= 0xFF; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (b < 0x80) {
            EXPECT_EQ(DosToWinByte(byte), b);
            EXPECT_EQ(WinToDosByte(byte), b);
            EXPECT_EQ(StripDosAccentsByte(byte), b);
        } else {
            EXPECT_EQ(DosToWinByte(byte), DosToWinTable()[b - 0x80]);
            EXPECT_EQ(WinToDosByte(byte), WinToDosTable()[b - 0x80]);
            EXPECT_EQ(StripDosAccentsByte(byte), DosPlainTable()[b - 0x80]);
        }
    }
    std::string all;
    for (int b = 0; b <= 0xFF; ++b) all += static_cast<char>(b);
    const std::string dos = WinToDos(all);
    ASSERT_EQ(dos.size(), all.size());
    EXPECT_EQ(dos.substr(0, 0x80), all.substr(0, 0x80));
    EXPECT_EQ(MapBytes(WinToDosTable(), all), dos);
}

// Every byte that the one table sends to a byte from 0x80 comes back through the other unchanged.
TEST(CodePageTables, PairIsInverseWhereItKeepsACharacter) {
    int kept[2] = {0, 0};
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (const auto d = WinToDosByte(byte); d >= 0x80) {
            ++kept[0];
            EXPECT_EQ(DosToWinByte(d), b) << "Windows-1250 " << Hex(b);
        }
        if (const auto w = DosToWinByte(byte); w >= 0x80) {
            ++kept[1];
            EXPECT_EQ(WinToDosByte(w), b) << "CP852 " << Hex(b);
        }
    }
    EXPECT_EQ(kept[0], 93);
    EXPECT_EQ(kept[1], 93);

    const std::string word = Utf8ToCp1250("Žluťoučký kůň úpěl ďábelské ódy");
    EXPECT_EQ(DosToWin(WinToDos(word)), word);
    EXPECT_EQ(WinToDos("\xB8"), "\xF2");
    EXPECT_EQ(DosToWin("\xF2"), "\xB8");
    EXPECT_EQ(DosToWin("\xFA"), "\xB7");
    EXPECT_EQ(WinToDos("\xB7"), "\xFA");
}

TEST(CodePageTables, SignsBecomeLookAlikesOrBlanks) {
    EXPECT_EQ(WinToDos(Utf8ToCp1250("€ 5 – „ok“ … ‰")), "  5 - \"ok\" . %");
    EXPECT_EQ(WinToDos(Utf8ToCp1250("‹a› ‘b’ •")), "<a> 'b' \xFE");
    EXPECT_EQ(DosToWin("\xC9\xCD\xBB x \xFE"), "    x \x95");  // double-line box corner and bar
    EXPECT_EQ(Cp1250ToUtf8(DosToWin(WinToDos(Utf8ToCp1250("÷ ¬ ´")))), ": - '");
}

TEST(CodePageTables, StripAccentsAndUpperCase) {
    const std::string text = Utf8ToCp852("Žluťoučký kůň ŁÓDŹ đ Şţ Ç ç ß ×");
    EXPECT_EQ(StripDosAccents(text), Utf8ToCp852("Zlutoucky kun LODZ d St Ç ç ß ×"));
    EXPECT_EQ(DosUpperCase(text), Utf8ToCp852("ŽLUŤOUČKÝ KŮŇ ŁÓDŹ Đ ŞŢ Ç Ç ß ×"));
    EXPECT_EQ(DosUpperCase("abc xyz {\xFE}"), "ABC XYZ { }");
    EXPECT_EQ(Utf8ToCp852("Příliš žluťoučký"), "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC");
}

TEST(CodePageTables, Cp852AndUtf8) {
    // The code page itself: every byte decodes as iconv says and encodes back to itself.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = Cp852ToUtf8(one);
        std::size_t pos = 0;
        const char32_t cp = NextCodePoint(utf8, pos);
        EXPECT_EQ(pos, utf8.size());
        const int w = UnicodeToCp1250(cp);
        if (w >= 0) {
            EXPECT_EQ(IconvByte("CP852", "WINDOWS-1250", static_cast<unsigned char>(b)),
                      std::optional<unsigned char>(static_cast<unsigned char>(w)))
                << Hex(b);
        }
        EXPECT_EQ(Utf8ToCp852(utf8), one) << Hex(b);
    }
    // What CP852 lacks: Windows-1250 look-alikes first, then '?'.
    EXPECT_EQ(Utf8ToCp852("a–b € ÷ 😀"), "a-b   \xF6 ?");

    // Through Windows-1250 and the tables.
    EXPECT_EQ(DosToUtf8ByTable("\xC9\xCD \xF2 \x9F"), "   ¸ č");
    EXPECT_EQ(Utf8ToDosByTable("÷ ¸ č – 😀"), ": \xF2 \x9F - ?");
}

TEST(CodePageTables, Kamenicky) {
    // "Žluťoučký kůň ÚPĚL" in Kamenický.
    const std::string kamenicky = "\x92lu\x9Fou\x87k\x98 k\x96\xA4 \x97P\x89L";
    EXPECT_EQ(KamenickyToDos(kamenicky), Utf8ToCp852("Žluťoučký kůň ÚPĚL"));
    EXPECT_EQ(DosToKamenicky(Utf8ToCp852("Žluťoučký kůň ÚPĚL")), kamenicky);
    // Every Kamenický letter (0x80..0xAB) comes back through CP852 unchanged, and so do the signs and
    // box-drawing characters both code pages hold.
    // Only the mixed-line box-drawing characters and the half blocks go to a character of another shape.
    const std::string reshaped =
        "\xB5\xB6\xB7\xB8\xBD\xBE\xC6\xC7\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xDD\xDE";
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto d = MapByte(KamenickyToDosTable(), static_cast<unsigned char>(b));
        if (b <= 0xAB) {
            EXPECT_GE(d, 0x80) << Hex(b);
        }
        if (d >= 0x80 && reshaped.find(static_cast<char>(b)) == std::string::npos) {
            EXPECT_EQ(MapByte(DosToKamenickyTable(), d), b) << Hex(b);
        }
    }
    EXPECT_EQ(DosToKamenicky(Utf8ToCp852("Łódź Ç ¤ ß ╔═╗")),
              "L\xA2"
              "dz C   \xE1 \xC9\xCD\xBB");
    EXPECT_EQ(KamenickyToDos("\xB5\xDD \xE0\xAC\xE1"), "\xB4\xDB   \xE1");  // ╡ ▌ α ¼ ß
}

}  // namespace
}  // namespace common
