#pragma once
// The keyed byte scrambler that keeps the configuration block file (and the previous product's
// configuration files) from being readable as text. It is obfuscation, not protection: the key is fixed.
// Each block is scrambled on its own from counter 0, so equal data give equal bytes in any block.
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

inline constexpr std::string_view kScramblerKey = "q]x7;tr=h.2vu-k9";

class Scrambler {
public:
    std::uint8_t ScrambleByte(std::uint8_t b);
    std::uint8_t UnscrambleByte(std::uint8_t b);
    // Both reset the counter first.
    void ScrambleBlock(std::span<std::uint8_t> bytes);
    void UnscrambleBlock(std::span<std::uint8_t> bytes);
    void Reset() { counter_ = 0; }
    std::uint32_t Counter() const { return counter_; }

private:
    std::uint32_t counter_ = 0;
};

}  // namespace engine
