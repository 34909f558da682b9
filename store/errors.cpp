/*
 * Finds a store result code's text by binary search in a table sorted by code. It then re-encodes
 * the text to Windows-1250 and writes it into a 256-byte length-prefixed buffer for the exported
 * call.
 */
#include "store/errors.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/record.h"
#include "store/debug_log.h"

namespace store {
namespace {

struct ErrorEntry {
    int code;
    std::string_view text;
};

constexpr ErrorEntry kErrors[] = {
#include "store/error_table.inc"
};

}  // namespace

std::string ErrorText(int code) {
    // lower_bound needs kErrors sorted by ascending code; if the table were out of order, known
    // codes could miss and get the fallback text.
    const auto* it = std::lower_bound(std::begin(kErrors), std::end(kErrors), code,
                                      [](const ErrorEntry& e, int c) { return e.code < c; });
    if (it != std::end(kErrors) && it->code == code) return std::string(it->text);
    return "Neurčitá chyba: " + std::to_string(code);
}

std::string ErrorTextBytes(int code) {
    std::string bytes = common::EncodeText(ErrorText(code), common::CodePage::kCp1250);
    if (bytes.size() > 255) bytes.resize(255);
    return bytes;
}

void Err2StringInto(unsigned char* out256, std::int16_t code) {
    WriteDebugLog("*Err2String start for Err=" + std::to_string(code));
    if (!out256) return;
    const std::string bytes = ErrorTextBytes(code);
    // The length byte always fits, because ErrorTextBytes caps the text at 255 bytes, so the copy
    // ends at or before out256[255].
    out256[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(out256 + 1, bytes.data(), bytes.size());
}

}  // namespace store
