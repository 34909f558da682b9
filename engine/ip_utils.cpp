/*
 * Converts between dotted IPv4 text and the stored 32-bit form, which keeps the first octet in the
 * low byte, and strips blanks from host names. ParseIP and ParseGateIP share one parser and differ
 * only in whether blanks are trimmed first.
 */
#include "engine/ip_utils.h"

#include "engine/text_utils.h"

namespace engine {
namespace {

// One octet: at least one character, its first three characters all digits, value at most 255.
bool ParseOctet(std::string_view part, std::uint32_t& value) {
    if (part.empty()) return false;
    // Only the first three characters are read, so "1234" parses as 123 and "0255" as 25; anything
    // after them in the part is ignored.
    part = part.substr(0, 3);
    value = 0;
    for (char ch : part) {
        if (!IsDigitChar(ch)) return false;
        value = value * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    return value <= 255;
}

std::uint32_t ParseDotted(std::string_view text, bool& valid) {
    valid = false;
    std::uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        // Fewer than three dots fails, and `valid` stays false.
        if (dot == std::string_view::npos) return 0;
        std::uint32_t octet = 0;
        if (!ParseOctet(text.substr(0, dot), octet)) return 0;
        result |= octet << (8 * i);
        text.remove_prefix(dot + 1);
    }
    std::uint32_t last = 0;
    if (!ParseOctet(text, last)) return 0;
    valid = true;
    return result | (last << 24);
}

}  // namespace

std::uint32_t MakeIP(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} | (std::uint32_t{b} << 8) | (std::uint32_t{c} << 16) | (std::uint32_t{d} << 24);
}

std::string IPToStr(std::uint32_t n) {
    // 0 stands for none, so it prints as empty text.
    if (n == 0) return {};
    return IPToStrDef(n);
}

std::string IPToStrDef(std::uint32_t n) {
    return std::to_string(n & 0xFF) + "." + std::to_string((n >> 8) & 0xFF) + "." +
           std::to_string((n >> 16) & 0xFF) + "." + std::to_string(n >> 24);
}

void SetNullIPStr(std::string& text) { text = "0.0.0.0"; }

std::uint32_t ParseIP(std::string_view text, bool& valid) { return ParseDotted(Trim(text), valid); }

bool IsValidIP(std::string_view text) {
    bool valid = false;
    ParseIP(text, valid);
    return valid;
}

std::uint32_t ParseGateIP(std::string_view text, bool& valid) { return ParseDotted(text, valid); }

std::string CleanHostName(std::string_view text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ') out += ch;
    // The check runs after blanks are removed, so "a. .b" also gives "".
    if (out.find("..") != std::string::npos) return {};
    return out;
}

}  // namespace engine
