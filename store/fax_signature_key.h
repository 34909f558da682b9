#pragma once
// The key of an installed fax signature. The picture in MVYX.PDP is scrambled with six key bytes and a
// start byte derived from the user's signature password; the installer scrambles, the send engine's
// signature check unscrambles with the very same constants, so both sides use this module.
// Passwords here are Windows-1250 bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace store {

// Password length that the installer demands: the key takes six characters.
inline constexpr std::size_t kSignatureMinPassword = 6;

struct SignatureKey {
    // The key text as it lies in memory: length byte 6, then k1..k6.
    std::array<std::uint8_t, 7> text{};
    std::uint8_t start = 0;
};

// ANSI (Windows-1250) upper case of password bytes.
std::string UpperCaseAnsi(std::string_view cp1250);
// Sum of the character codes of the upper-cased password, modulo 256.
std::uint8_t SignatureCheckByte(std::string_view cp1250Password);
// The key of a password of at least six characters (upper-cased here).
SignatureKey DeriveSignatureKey(std::string_view cp1250Password);
void ScrambleSignature(const SignatureKey& key, std::span<std::uint8_t> data);
void UnscrambleSignature(const SignatureKey& key, std::span<std::uint8_t> data);

}  // namespace store
