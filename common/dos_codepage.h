#pragma once
// The DOS code page CP852 (Latin 2) in which the store keeps names, subjects, list and progress texts,
// and the 128-entry byte tables with which the store library, the administration library, the console
// and the client interface move text between CP852 and Windows-1250. Every one of them uses the same
// pair of tables; they are kept here once.
//
// A byte table gives the target byte of each source byte 0x80..0xFF (index: byte - 0x80). Bytes below
// 0x80 never change, so a conversion never changes the length of a text.
#include <array>
#include <string>
#include <string_view>

namespace common {

using ByteTable = std::array<unsigned char, 128>;

// Windows-1250 -> CP852. Every character that CP852 holds goes to its CP852 byte, except a few signs
// that go to a look-alike instead. Characters CP852 lacks go to a look-alike or to a blank:
//   blank 0x20:  0x80 euro, 0x81 0x83 0x88 0x90 0x98 (unassigned), 0x86 0x87 daggers, 0x99 trade mark,
//                0xA0 no-break space (not CP852 0xFF), 0xA9 (C), 0xAE (R), 0xB1 plus-minus, 0xB5 micro,
//                0xB6 pilcrow, 0xFF dot above (not CP852 0xFA)
//   comma 0x2C:  0x82 low single quote, 0xB2 ogonek (not CP852 0xF2)
//   quote 0x22:  0x84 0x93 0x94 double quotes, 0xBD double acute (not CP852 0xF1)
//   0x2E 0x85 ellipsis;  0x25 0x89 per mille;  0x3C 0x8B and 0x3E 0x9B single angle quotes
//   apostrophe 0x27:  0x91 0x92 single quotes, 0xB4 acute accent (not CP852 0xEF)
//   hyphen 0x2D:  0x96 en dash, 0x97 em dash, 0xAC not sign (not CP852 0xAA), 0xAD soft hyphen
//                 (not CP852 0xF0)
//   0x7C 0xA6 broken bar;  0x3A 0xF7 division sign (not CP852 0xF6)
//   0x95 bullet -> 0xFE black square;  0xB7 middle dot -> 0xFA dot above;
//   0xB8 cedilla -> 0xF2 ogonek (not CP852 0xF7)
// The other 90 bytes go to the same character in CP852.
const ByteTable& WinToDosTable();

// CP852 -> Windows-1250. Every character that Windows-1250 holds goes to its Windows-1250 byte, except:
//   blank 0x20:  the shade, block and box-drawing characters (0xB0-0xB4, 0xB9-0xBC, 0xBF-0xC5,
//                0xC8-0xCE, 0xD9-0xDC, 0xDF), 0xAA not sign, 0xEF acute accent, 0xF0 soft hyphen,
//                0xF1 double acute, 0xF6 division sign, 0xF7 cedilla, 0xFF no-break space
//   0xF2 ogonek -> 0xB8 cedilla;  0xFA dot above -> 0xB7 middle dot;  0xFE black square -> 0x95 bullet
// The other 90 bytes go to the same character in Windows-1250. The two tables are inverse wherever
// a byte goes to a byte of 0x80 or above: such a byte comes back unchanged (0xF2 <-> 0xB8,
// 0xFA <-> 0xB7 and 0xFE <-> 0x95 included).
const ByteTable& DosToWinTable();

// CP852 -> CP852 without diacritics: every letter with a diacritic becomes its ASCII base letter
// (č -> c, Ř -> R, ů -> u; also Ł ł Đ đ -> L l D d, and the cedilla letters Ş ş Ţ ţ -> S s T t).
// Ç and ç (0x80, 0x87), ß and every byte that is not such a letter stay unchanged.
const ByteTable& DosPlainTable();

// CP852 upper case of the bytes 0x80..0xFF: every small letter becomes its capital (č -> Č, ç -> Ç,
// ů -> Ů); every other byte stays, except 0xFE (black square), which becomes a blank. ß stays.
const ByteTable& DosUpperTable();

// Kamenický (KEYBCS2) -> CP852: every letter and sign CP852 also holds goes to its CP852 byte (the
// Czech and Slovak letters, «, », §, ß, ÷, °, the black square, the no-break space, and the box-drawing
// characters both code pages share). The box-drawing characters that mix single and double lines go to
// the all-single character of the same shape, the half blocks to the full block; the Greek letters,
// the mathematical signs and ¼ become a blank.
const ByteTable& KamenickyToDosTable();

// CP852 -> Kamenický: every character Kamenický also holds goes to its byte; a letter it lacks becomes
// its ASCII base letter (Ł -> L, ő -> o, and Ç -> C too); any other character it lacks (¤, ×, the
// spacing accents, the soft hyphen) becomes a blank.
const ByteTable& DosToKamenickyTable();

// A byte or a text through one of the tables above (bytes below 0x80 unchanged).
unsigned char MapByte(const ByteTable& table, unsigned char b);
std::string MapBytes(const ByteTable& table, std::string_view bytes);

unsigned char DosToWinByte(unsigned char b);
unsigned char WinToDosByte(unsigned char b);
std::string DosToWin(std::string_view cp852);
std::string WinToDos(std::string_view cp1250);

unsigned char StripDosAccentsByte(unsigned char b);
std::string StripDosAccents(std::string_view cp852);

std::string KamenickyToDos(std::string_view kamenicky);
std::string DosToKamenicky(std::string_view cp852);

// Upper case of CP852 text: bytes up to 0x80 by the ASCII rule, the others by DosUpperTable().
unsigned char DosUpperCaseByte(unsigned char b);
std::string DosUpperCase(std::string_view cp852);

// CP852 <-> UTF-8 as the code page defines it: every CP852 byte decodes to its own character and
// encodes back to the same byte, so store texts survive a trip through UTF-8 unchanged. A character
// CP852 lacks but Windows-1250 holds encodes as WinToDosTable() gives it (the en dash as '-', the euro
// as a blank); any other character becomes '?'.
std::string Cp852ToUtf8(std::string_view bytes);
std::string Utf8ToCp852(std::string_view text);

// CP852 <-> UTF-8 by way of Windows-1250 and the two tables: what the Windows side sees of a CP852
// text (box drawing as blanks, the ogonek as a cedilla) and what it stores of its own text. Equal to
// Cp1250ToUtf8(DosToWin(bytes)) and WinToDos(Utf8ToCp1250(text)).
std::string DosToUtf8ByTable(std::string_view cp852);
std::string Utf8ToDosByTable(std::string_view text);

}  // namespace common
