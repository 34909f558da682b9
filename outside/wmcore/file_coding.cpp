/*
 * Keeps the two coding sets A and B, plus set B's default mode, in one process-wide state guarded
 * by a mutex, and codes file bytes with a stream keyed by byte position. Every setter and getter
 * takes the mutex. CurrentCodingA and CurrentCodingB return a copy, so a file keeps the settings
 * it opened with even when a set changes later. ApplyCoding builds a seed from the key bytes, the
 * number and the mode, then derives eight stream bytes for each 8-byte block of file positions.
 * Because the bytes are XORed, coding and decoding are the same call, and a run may start at any
 * offset.
 */
#include "outside/wmcore/file_coding.h"

#include <mutex>

#include "common/codepage.h"
#include "common/record.h"

namespace wmcore {
namespace {

// The single shared state; every access below goes through mu.
struct CodingState {
    std::mutex mu;
    FileCoding a, b;
    // Only SetDefaultFileCodingB, ResetFileCoding and its getter touch this, and none of them
    // copies it into b.mode.
    std::uint8_t defaultB = kCodingOff;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
CodingState& State() {
    static CodingState state;
    return state;
}

std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The key hash fills the high 32 bits and the number the low 32 bits, and the mode is mixed in, so
// the same key and number under another mode give another stream.
std::uint64_t Seed(const FileCoding& c) {
    std::uint32_t h = 0x811C9DC5u;  // FNV-1a over the key bytes
    for (unsigned char ch : c.key) h = (h ^ ch) * 0x01000193u;
    std::uint64_t seed = (static_cast<std::uint64_t>(h) << 32) | c.number;
    return SplitMix(seed ^ (static_cast<std::uint64_t>(c.mode) * 0xD6E8FEB86659FD93ull));
}

// Characters are cut to 255 before they are encoded to Windows-1250.
std::string KeyBytes(std::string_view text) {
    return common::EncodeText(common::CutChars(text, 255), common::CodePage::kCp1250);
}

}  // namespace

bool IsCodedMode(std::uint8_t mode) { return mode >= 1 && mode <= 3; }

// Uncoded modes and empty runs return at once. Example: with offset 13 and len 5, positions 13 to
// 15 use bytes 5 to 7 of block 1's stream, and positions 16 and 17 use bytes 0 and 1 of block 2's
// stream.
void ApplyCoding(const FileCoding& coding, std::uint64_t offset, std::uint8_t* data, std::size_t len) {
    if (!IsCodedMode(coding.mode) || len == 0) return;
    const std::uint64_t seed = Seed(coding);
    // The starting block comes from the offset, so a run that begins mid-block uses the same
    // stream bytes a whole-file pass would.
    std::uint64_t block = offset / 8;
    std::uint64_t stream = SplitMix(seed + block * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t pos = offset + i;
        if (pos / 8 != block) {
            block = pos / 8;
            stream = SplitMix(seed + block * 0x9E3779B97F4A7C15ull);
        }
        // Byte pos % 8 of the block's 64-bit stream, lowest byte first.
        data[i] ^= static_cast<std::uint8_t>(stream >> (8 * (pos % 8)));
    }
}

// Stores any value unchecked and answers the previous mode; it affects only files opened
// afterwards.
std::uint8_t wmSetFileCodingA(std::uint8_t mode) {
    std::lock_guard lock(State().mu);
    const auto prev = State().a.mode;
    State().a.mode = mode;
    return prev;
}

std::uint8_t wmSetFileCodingB(std::uint8_t mode) {
    std::lock_guard lock(State().mu);
    const auto prev = State().b.mode;
    State().b.mode = mode;
    return prev;
}

std::uint8_t wmGetFileCodingA() {
    std::lock_guard lock(State().mu);
    return State().a.mode;
}

std::uint8_t wmGetFileCodingB() {
    std::lock_guard lock(State().mu);
    return State().b.mode;
}

std::uint8_t wmGetDefaultFileCodingB() {
    std::lock_guard lock(State().mu);
    return State().defaultB;
}

// Key and number are replaced under one lock, so a concurrent CurrentCodingA never pairs a new key
// with an old number; the mode is left as it is.
void wmSetFileCodingKeyA(std::string_view keyText, std::uint32_t number) {
    std::lock_guard lock(State().mu);
    State().a.key = KeyBytes(keyText);
    State().a.number = number;
}

void wmSetFileCodingKeyB(std::string_view keyText, std::uint32_t number) {
    std::lock_guard lock(State().mu);
    State().b.key = KeyBytes(keyText);
    State().b.number = number;
}

FileCoding CurrentCodingA() {
    std::lock_guard lock(State().mu);
    return State().a;
}

FileCoding CurrentCodingB() {
    std::lock_guard lock(State().mu);
    return State().b;
}

// Changes only the recorded default, not set B's current mode.
void SetDefaultFileCodingB(std::uint8_t mode) {
    std::lock_guard lock(State().mu);
    State().defaultB = mode;
}

// A default FileCoding is mode off, an empty key and number 0.
void ResetFileCoding() {
    std::lock_guard lock(State().mu);
    State().a = FileCoding{};
    State().b = FileCoding{};
    State().defaultB = kCodingOff;
}

}  // namespace wmcore
