#pragma once
// The file primitives of the store core as the administration calls them: each runs the core's
// operation and leaves the core's I/O result as the pending I/O result (store/io_state.h), which the
// caller tests right afterwards. Files take the core's coded mode of their set when they are opened.
#include <cstdint>

#include "outside/wmcore/file_layer.h"

namespace adminlib {

using StoreFile = wmcore::WmFile;

// Opens for reading and writing when the low four bits of the default open mode are above 0, else
// for reading only.
void StoreReset1(StoreFile& f, std::uint16_t recordSize);
// The share flag from the caller: shared opens read only.
void StoreReset2(StoreFile& f, std::uint16_t recordSize, bool shared);
// Reading and writing when allowed, else reading.
void StoreReset3(StoreFile& f, std::uint16_t recordSize);
void StoreRewrite1(StoreFile& f, std::uint16_t recordSize);
void StoreRewrite2(StoreFile& f, std::uint16_t recordSize);
void StoreBlockRead(StoreFile& f, void* buffer, std::uint16_t count, std::uint16_t* done);
void StoreBlockWrite1(StoreFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done);
void StoreBlockWrite2(StoreFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done);
void StoreClose(StoreFile& f);
std::int32_t StoreFileSize(StoreFile& f);
std::int32_t StoreFilePos(StoreFile& f);
void StoreSeek(StoreFile& f, std::int32_t record);
void StoreTruncate(StoreFile& f);
bool StoreEof(StoreFile& f);

}  // namespace adminlib
