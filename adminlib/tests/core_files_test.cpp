/*
 * Drives the store's file primitives on one record file. Each call leaves its result pending until
 * store::TakeIOResult reads it. Sizes and positions are counted in records of the length given
 * when the file is opened.
 */
#include <gtest/gtest.h>

#include "adminlib/core_files.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/file_coding.h"
#include "store/io_state.h"

namespace {

using namespace adminlib;

TEST(CoreFiles, PrimitivesLeaveTheCoreResultPending) {
    testsupport::TempDir dir;
    wmcore::ResetFileCoding();
    StoreFile f((dir.path() / "DATA.BIN").string());
    StoreReset2(f, 1, true);
    EXPECT_NE(store::TakeIOResult(), 0);  // missing
    StoreRewrite1(f, 4);
    ASSERT_EQ(store::TakeIOResult(), 0);
    std::uint16_t done = 0;
    // Two records of four bytes are written, so the file holds eight bytes and a size of 2.
    StoreBlockWrite1(f, "abcdefgh", 2, &done);
    EXPECT_EQ(store::TakeIOResult(), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(StoreFileSize(f), 2);
    StoreSeek(f, 1);
    EXPECT_EQ(StoreFilePos(f), 1);
    // Truncating at position 1 keeps only the first record, "abcd".
    StoreTruncate(f);
    StoreClose(f);
    EXPECT_EQ(store::TakeIOResult(), 0);
    StoreReset2(f, 4, true);
    ASSERT_EQ(store::TakeIOResult(), 0);
    char buf[8] = {};
    StoreBlockRead(f, buf, 1, &done);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_TRUE(StoreEof(f));
    StoreClose(f);
    // Closing a file that is already closed leaves an error pending.
    StoreClose(f);
    EXPECT_NE(store::TakeIOResult(), 0);  // already closed
}

}  // namespace
