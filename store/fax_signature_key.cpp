/*
 * Derives a six-byte key and a start byte from an upper-cased Windows-1250 password, then
 * scrambles or unscrambles a buffer with them. The two scrambling functions undo each other only
 * when both get the same key. DeriveSignatureKey copies up to six upper-cased bytes and walks them
 * once. At each step it adds the byte to start, bumps later duplicates of it and XORs it with the
 * byte at another position.
 */
#include "store/fax_signature_key.h"

namespace store {
namespace {

// Our own constants of the signature key; changing any of them makes every installed signature
// unreadable.
constexpr std::array<std::uint8_t, 6> kKeyPositions = {3, 5, 6, 2, 1, 4};
constexpr unsigned kKeyModulus = 251;
constexpr std::uint8_t kRunningAddend = 0x3B;

std::uint8_t UpperAnsiByte(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
    switch (c) {
        case 0x9A: return 0x8A;  // š
        case 0x9C: return 0x8C;  // ś
        case 0x9D: return 0x8D;  // ť
        case 0x9E: return 0x8E;  // ž
        case 0x9F: return 0x8F;  // ź
        case 0xB3: return 0xA3;  // ł
        case 0xB9: return 0xA5;  // ą
        case 0xBA: return 0xAA;  // ş
        case 0xBE: return 0xBC;  // ľ
        case 0xBF: return 0xAF;  // ż
        default: break;
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<std::uint8_t>(c - 0x20);
    return c;
}

}  // namespace

std::string UpperCaseAnsi(std::string_view cp1250) {
    std::string out(cp1250);
    for (auto& ch : out) ch = static_cast<char>(UpperAnsiByte(static_cast<std::uint8_t>(ch)));
    return out;
}

std::uint8_t SignatureCheckByte(std::string_view cp1250Password) {
    std::uint8_t sum = 0;
    for (char c : UpperCaseAnsi(cp1250Password)) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return sum;
}

SignatureKey DeriveSignatureKey(std::string_view cp1250Password) {
    const std::string upper = UpperCaseAnsi(cp1250Password);
    SignatureKey key;
    key.text[0] = 6;
    for (std::size_t i = 1; i <= 6; ++i)
        key.text[i] = i <= upper.size() ? static_cast<std::uint8_t>(upper[i - 1]) : 0;
    auto& k = key.text;
    for (std::size_t i = 1; i <= 6; ++i) {
        // start sums each byte after any duplicate bump from earlier steps but before its own XOR.
        key.start = static_cast<std::uint8_t>(key.start + k[i]);
        unsigned m = 0;
        for (std::size_t j = i + 1; j <= 6; ++j) {
            // Each later byte equal to k[i] is raised by a growing step, modulo 251. For example,
            // "AAAAAA" (0x41 each) turns k2..k6 into 0x42..0x46 during step 1.
            if (k[j] == k[i]) k[j] = static_cast<std::uint8_t>((k[i] + ++m) % kKeyModulus);
        }
        k[i] = static_cast<std::uint8_t>(k[i] ^ k[kKeyPositions[i - 1]]);
    }
    return key;
}

void ScrambleSignature(const SignatureKey& key, std::span<std::uint8_t> data) {
    std::uint8_t r = key.start;
    for (std::size_t p = 0; p < data.size(); ++p) {
        // p % 6 cycles over text[0..5], which is the length byte and k1..k5. Unscramble subtracts
        // the same running byte, advancing by 0x3B per position, and then XORs, so it inverts this
        // step exactly.
        data[p] = static_cast<std::uint8_t>((data[p] ^ key.text[p % 6]) + r);
        r = static_cast<std::uint8_t>(r + kRunningAddend);
    }
}

void UnscrambleSignature(const SignatureKey& key, std::span<std::uint8_t> data) {
    std::uint8_t v = key.start;
    for (std::size_t p = 0; p < data.size(); ++p) {
        data[p] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[p] - v) ^ key.text[p % 6]);
        v = static_cast<std::uint8_t>(v + kRunningAddend);
    }
}

}  // namespace store
