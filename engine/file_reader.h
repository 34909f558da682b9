#pragma once
// A buffered line reader over an open file: lines end at CR or LF; after a CR the next byte is taken as
// well (the LF of CR LF, or whatever follows). Lines are bytes as stored in the file.
#include <array>
#include <cstdint>
#include <string>

namespace engine {

inline constexpr std::size_t kFileReaderBufferSize = 8192;

struct TFileReader {
    bool sizeKnown = false;
    std::uint32_t bytesLeft = 0;  // file bytes not yet read into the buffer
    std::size_t position = 0;     // next byte in the buffer
    std::size_t count = 0;        // bytes in the buffer
    std::array<char, kFileReaderBufferSize> buffer{};
};

void InitFileReader(TFileReader& reader, bool sizeKnown);
// False when no byte could be read.
bool ReadFileChar(int fd, char& ch, TFileReader& reader);
// Bytes beyond `max` characters are read but dropped; false when the file ends before any byte of a line.
bool ReadTextLine(int fd, std::string& line, TFileReader& reader, std::size_t max);

}  // namespace engine
