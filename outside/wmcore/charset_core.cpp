/*
 * Converts a zero-terminated CP852 text to ISO-8859-2 in place by decoding it to Unicode and
 * writing one output byte per code point. Code points below 0x80 pass through, and 0x80-0x9F
 * become '?'. 0xA0-0xBF are found in the 32-entry table. 0xC0 and above take the Windows-1250
 * byte, provided that byte is 0xC0 or higher. Anything left over becomes '?'.
 */
#include "outside/wmcore/charset_core.h"

#include <cstring>
#include <string>

#include "common/codepage.h"
#include "common/dos_codepage.h"

namespace wmcore {

void wmConvertCharset(char* text) {
    if (!text) return;
    // ISO-8859-2 shares Windows-1250's letters except at 0xA1-0xBF; go through Unicode.
    const std::string utf8 = common::Cp852ToUtf8(text);
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = common::NextCodePoint(utf8, pos);
        int b = -1;
        if (cp < 0xA0) {
            b = cp < 0x80 ? static_cast<int>(cp) : '?';
        } else {
            static const char16_t kIso2High[32] = {
                0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
                0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
                0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C};
            // Table position i stands for byte 0xA0 + i.
            for (int i = 0; i < 32; ++i)
                if (kIso2High[i] == cp) b = 0xA0 + i;
            if (b < 0 && cp >= 0xC0) {
                const int w = common::UnicodeToCp1250(cp);
                if (w >= 0xC0) b = w;  // 0xC0-0xFF agree between the two code pages
            }
            if (b < 0) b = '?';
        }
        out += static_cast<char>(b);
    }
    // The result overwrites the input and gets a new terminating zero.
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = '\0';
}

}  // namespace wmcore
