#pragma once
// The store's coded files. Two sets of settings, A and B, each with a mode and key material (a key
// text and a 32-bit number). A file takes the settings of its set when it is opened: set A for files
// opened for writing, set B for files opened for reading only. The coding itself (FORMAT.md) is a
// keyed stream over the file's byte positions, so it is its own inverse and survives seeks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wmcore {

inline constexpr std::uint8_t kCodingOff = 255;

// The coding a file carries while it is open.
struct FileCoding {
    std::uint8_t mode = kCodingOff;
    std::string key;  // key text as bytes (Windows-1250), at most 255
    std::uint32_t number = 0;
};

// True when `mode` changes bytes at all (modes 1, 2 and 3).
bool IsCodedMode(std::uint8_t mode);
// Codes or decodes `len` bytes that lie at byte position `offset` of a file, in place.
void ApplyCoding(const FileCoding& coding, std::uint64_t offset, std::uint8_t* data, std::size_t len);

// Mode setters answer the previous mode.
std::uint8_t wmSetFileCodingA(std::uint8_t mode);
std::uint8_t wmSetFileCodingB(std::uint8_t mode);
std::uint8_t wmGetFileCodingA();
std::uint8_t wmGetFileCodingB();
std::uint8_t wmGetDefaultFileCodingB();
// Key text in UTF-8 (stored as Windows-1250 bytes, cut to 255 characters) and the number.
void wmSetFileCodingKeyA(std::string_view keyText, std::uint32_t number);
void wmSetFileCodingKeyB(std::string_view keyText, std::uint32_t number);

// The settings a new file of each set takes.
FileCoding CurrentCodingA();
FileCoding CurrentCodingB();
// The default mode of set B follows the loaded post-office configuration.
void SetDefaultFileCodingB(std::uint8_t mode);
// Back to the state of a freshly loaded library (both sets off, empty keys).
void ResetFileCoding();

}  // namespace wmcore
