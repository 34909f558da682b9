/*
 * Scrambles each byte in three steps keyed by a running counter and undoes them in reverse order.
 * Unscrambling only gives the data back when its counter starts where scrambling started. The
 * block calls make sure of this by resetting to 0.
 */
#include "engine/scrambler.h"

namespace engine {

// Example: at counter 0x10005 a byte is XORed with key character 0x10005 % kScramblerKey.size(),
// then 5 is added modulo 256, then it is XORed with 1.
std::uint8_t Scrambler::ScrambleByte(std::uint8_t b) {
    const std::uint32_t c = counter_++;
    b ^= static_cast<std::uint8_t>(kScramblerKey[c % kScramblerKey.size()]);
    b = static_cast<std::uint8_t>(b + (c & 0xFF));
    b ^= static_cast<std::uint8_t>((c >> 16) & 0xFF);
    return b;
}

std::uint8_t Scrambler::UnscrambleByte(std::uint8_t b) {
    const std::uint32_t c = counter_++;
    b ^= static_cast<std::uint8_t>((c >> 16) & 0xFF);
    b = static_cast<std::uint8_t>(b - (c & 0xFF));
    b ^= static_cast<std::uint8_t>(kScramblerKey[c % kScramblerKey.size()]);
    return b;
}

void Scrambler::ScrambleBlock(std::span<std::uint8_t> bytes) {
    Reset();
    for (auto& b : bytes) b = ScrambleByte(b);
}

void Scrambler::UnscrambleBlock(std::span<std::uint8_t> bytes) {
    Reset();
    for (auto& b : bytes) b = UnscrambleByte(b);
}

}  // namespace engine
