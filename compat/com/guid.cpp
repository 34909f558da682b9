/*
 * Converts identifiers between the braced upper-case text form, the 16-byte memory layout and the
 * four numeric fields. Parse is the only text reader, and FromString wraps it, throwing where
 * Parse returns none. Bytes and FromBytes are inverses of each other: they store the first three
 * fields little-endian and data4 as is, whereas the text form writes every field most significant
 * digit first.
 */
#include "compat/com/guid.h"

#include <cstdio>
#include <stdexcept>

namespace com {
namespace {

// Returns the value of one hexadecimal digit in either case, or -1 for any other character, so
// callers test for a negative result.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Guid::ToString() const {
    // 40 bytes hold the 38-character braced form plus its terminating zero.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    // A 38-character text must be the braced form. The braces are stripped, and the inner 36
    // characters are then checked exactly like the bare form.
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    uint8_t bytes[16];
    size_t b = 0;
    // Positions 8, 13, 18 and 23 must be hyphens, and every other pair of positions is two hex
    // digits. Each group has an even length, so text[i + 1] stays in range, and the 32 digits fill
    // exactly 16 bytes.
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = HexValue(text[i]);
        int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    // The text is read big-endian, so "01234567-..." gives data1 0x01234567.
    g.data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

Guid Guid::FromString(std::string_view text) {
    auto g = Parse(text);
    if (!g) throw std::invalid_argument("malformed GUID: " + std::string(text));
    return *g;
}

std::array<uint8_t, 16> Guid::Bytes() const {
    std::array<uint8_t, 16> out{};
    // Writes the little-endian memory order: data1 0x01234567 becomes bytes 67 45 23 01, and data4
    // is copied unchanged.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(data1 >> (8 * i));
    out[4] = static_cast<uint8_t>(data2);
    out[5] = static_cast<uint8_t>(data2 >> 8);
    out[6] = static_cast<uint8_t>(data3);
    out[7] = static_cast<uint8_t>(data3 >> 8);
    for (int i = 0; i < 8; ++i) out[8 + i] = data4[i];
    return out;
}

// Reads exactly 16 bytes from b, so the caller must supply that many.
Guid Guid::FromBytes(const uint8_t* b) {
    Guid g;
    g.data1 = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    g.data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
    g.data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
    for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
    return g;
}

}  // namespace com
