/*
 * Buffers reads from a file descriptor so text can be taken byte by byte and split into lines. One
 * TFileReader carries the buffer, its position and count, and the file bytes not yet buffered.
 * InitFileReader must reset it before a new file is read.
 */
#include "engine/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace engine {

void InitFileReader(TFileReader& reader, bool sizeKnown) {
    reader = TFileReader{};
    reader.sizeKnown = sizeKnown;
}

bool ReadFileChar(int fd, char& ch, TFileReader& reader) {
    if (!reader.sizeKnown) {
        struct stat st{};
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        // On the first call, bytesLeft becomes the file size minus the current offset, capped at
        // UINT32_MAX. If fstat or lseek fails, or the offset is at or past the end, bytesLeft
        // keeps its value, which is 0 after InitFileReader, so nothing is read.
        if (::fstat(fd, &st) == 0 && here >= 0 && st.st_size > here) {
            reader.bytesLeft = static_cast<std::uint32_t>(std::min<off_t>(st.st_size - here, UINT32_MAX));
        }
        reader.sizeKnown = true;
    }
    if (reader.position >= reader.count) {
        // A read never asks for more than bytesLeft, so reading stops at the size seen on the
        // first call even if the file grows later.
        const std::size_t want = std::min<std::size_t>(kFileReaderBufferSize, reader.bytesLeft);
        if (want == 0) return false;
        ssize_t n;
        do {
            n = ::read(fd, reader.buffer.data(), want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        reader.count = static_cast<std::size_t>(n);
        reader.position = 0;
        reader.bytesLeft -= static_cast<std::uint32_t>(n);
    }
    ch = reader.buffer[reader.position++];
    return true;
}

bool ReadTextLine(int fd, std::string& line, TFileReader& reader, std::size_t max) {
    line.clear();
    char ch = 0;
    bool any = false;
    while (ReadFileChar(fd, ch, reader)) {
        any = true;
        if (ch == '\n') return true;
        if (ch == '\r') {
            char next = 0;
            ReadFileChar(fd, next, reader);
            return true;
        }
        if (line.size() < max) line += ch;
    }
    // any is true when the file ended inside a line, so a last line without CR or LF is still
    // returned.
    return any;
}

}  // namespace engine
