#pragma once
// The store core's typed-record file layer. A WmFile is assigned a store path by its owner and
// opened by one of the open operations; every operation leaves its outcome in the layer's I/O result
// (0 success, else a Windows error number), which wmIOResult answers until the next operation.
// Files are coded as their set says at the moment they are opened (file_coding.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/wmcore/file_coding.h"

namespace wmcore {

enum class FileMode : std::uint8_t { kClosed, kInput, kOutput, kInOut };

class WmFile {
public:
    WmFile() = default;
    explicit WmFile(std::string storePath) : name(std::move(storePath)) {}
    ~WmFile();
    WmFile(const WmFile&) = delete;
    WmFile& operator=(const WmFile&) = delete;

    std::string name;  // the store path, assigned before an open
    int fd = -1;
    FileMode mode = FileMode::kClosed;
    std::uint16_t recordSize = 128;
    FileCoding coding;
};

// Create (truncate) the file, read and write, set A's coding. wmRewrite2 is the fax converters' form.
void wmRewrite(WmFile& f, std::uint16_t recordSize);
void wmRewrite2(WmFile& f, std::uint16_t recordSize);
// Open an existing file: for reading only (set B) when `write` is 0, else reading and writing (set A).
void wmReset(WmFile& f, std::uint16_t recordSize, std::uint8_t write);
// Open an existing file for reading and writing when allowed, else for reading (set B).
void wmReset2(WmFile& f, std::uint16_t recordSize);
void wmBlockRead(WmFile& f, void* buffer, std::uint16_t count, std::uint16_t* done);
void wmBlockWrite(WmFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done);
void wmBlockWrite2(WmFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done);
void wmClose(WmFile& f);
void wmTruncate(WmFile& f);
// Size and position in records.
std::int32_t wmFileSize(WmFile& f);
std::int32_t wmFilePos(WmFile& f);
void wmSeek(WmFile& f, std::int32_t record);
// Writes the characters of a text (bytes as given, no length byte); answers 0 or the I/O result.
std::uint8_t wmWriteString(WmFile& f, std::string_view text);
bool wmEof(WmFile& f);
int wmIOResult();

// Moves `total` bytes at the descriptor's position across interrupted and short transfers; answers
// the bytes moved, with `err` the errno that stopped it (0 when all moved or the file ended). A write
// that moves nothing stops with ENOSPC. Every record-file layer of the store reads and writes so.
std::size_t ReadFully(int fd, void* buffer, std::size_t total, int& err);
std::size_t WriteFully(int fd, const void* buffer, std::size_t total, int& err);

}  // namespace wmcore
