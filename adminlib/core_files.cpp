/*
 * Wraps each file primitive of the store core so that, right after the core call, the core's I/O
 * result is copied into the pending I/O result of store/io_state.h, where callers test it.
 * Functions that return a value read that value before copying the result, so the value and the
 * status come from the same call.
 */
#include "adminlib/core_files.h"

#include "store/io_state.h"

namespace adminlib {
namespace {

// Each wrapper calls this directly after its core call, so the pending result reflects that call
// and no later one.
void TakeResult() {
    store::SetPendingIOResult(wmcore::wmIOResult());
}

}  // namespace

void StoreReset1(StoreFile& f, std::uint16_t recordSize) {
    // Mode 1 is passed when the low four bits of the default open mode are nonzero. For example,
    // 0x42 masks to 0x02 and passes 1, while 0x40 masks to 0 and passes 0.
    wmcore::wmReset(f, recordSize, (store::DefaultOpenMode() & 0x0F) > 0 ? 1 : 0);
    TakeResult();
}

void StoreReset2(StoreFile& f, std::uint16_t recordSize, bool shared) {
    // The flag is inverted on the way to the core: shared true passes 0, false passes 1.
    wmcore::wmReset(f, recordSize, shared ? 0 : 1);
    TakeResult();
}

void StoreReset3(StoreFile& f, std::uint16_t recordSize) {
    wmcore::wmReset2(f, recordSize);
    TakeResult();
}

void StoreRewrite1(StoreFile& f, std::uint16_t recordSize) {
    wmcore::wmRewrite(f, recordSize);
    TakeResult();
}

void StoreRewrite2(StoreFile& f, std::uint16_t recordSize) {
    wmcore::wmRewrite2(f, recordSize);
    TakeResult();
}

void StoreBlockRead(StoreFile& f, void* buffer, std::uint16_t count, std::uint16_t* done) {
    wmcore::wmBlockRead(f, buffer, count, done);
    TakeResult();
}

void StoreBlockWrite1(StoreFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done) {
    wmcore::wmBlockWrite(f, buffer, count, done);
    TakeResult();
}

void StoreBlockWrite2(StoreFile& f, const void* buffer, std::uint16_t count, std::uint16_t* done) {
    wmcore::wmBlockWrite2(f, buffer, count, done);
    TakeResult();
}

void StoreClose(StoreFile& f) {
    wmcore::wmClose(f);
    TakeResult();
}

std::int32_t StoreFileSize(StoreFile& f) {
    const std::int32_t n = wmcore::wmFileSize(f);
    TakeResult();
    return n;
}

std::int32_t StoreFilePos(StoreFile& f) {
    const std::int32_t n = wmcore::wmFilePos(f);
    TakeResult();
    return n;
}

void StoreSeek(StoreFile& f, std::int32_t record) {
    wmcore::wmSeek(f, record);
    TakeResult();
}

void StoreTruncate(StoreFile& f) {
    wmcore::wmTruncate(f);
    TakeResult();
}

bool StoreEof(StoreFile& f) {
    const bool eof = wmcore::wmEof(f);
    TakeResult();
    return eof;
}

}  // namespace adminlib
