/*
 * Checks the shared heap through its C interface: blocks come back zero-filled and are counted
 * while live; foreign, inner and repeated frees are refused and counted; and realloc keeps
 * contents while a block grows and shrinks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "outside/sharedmm/sharedmm.h"

TEST(SharedMm, BlocksAreZeroedCountedAndGivenBack) {
    // The live count covers the whole process, so the test compares against a snapshot taken here
    // rather than against zero.
    const std::size_t before = SharedMemLiveBlocks();
    EXPECT_EQ(SharedMemGet(0), nullptr);
    auto* p = static_cast<unsigned char*>(SharedMemGet(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(SharedMemLiveBlocks(), before + 1);
    EXPECT_EQ(SharedMemBlockSize(p), 100u);
    EXPECT_EQ(SharedMemFree(p), 0);
    EXPECT_EQ(SharedMemLiveBlocks(), before);
    EXPECT_EQ(SharedMemFree(nullptr), 0);
}

TEST(SharedMm, ForeignAndDoubleFreesAreRefused) {
    SharedMemResetCounters();
    auto foreign = std::make_unique<int>(5);
    EXPECT_EQ(SharedMemFree(foreign.get()), 1);
    auto* p = static_cast<char*>(SharedMemGet(16));
    EXPECT_EQ(SharedMemFree(p + 1), 1);  // inner pointer
    EXPECT_EQ(SharedMemFree(p), 0);
    EXPECT_EQ(SharedMemFree(p), 1);  // already given back
    // Three refusals: the foreign int, the inner pointer and the second free of p. The reset at
    // the start of the test makes this count exact.
    EXPECT_EQ(SharedMemWrongFrees(), 3u);
    EXPECT_EQ(SharedMemRealloc(foreign.get(), 8), nullptr);
    EXPECT_EQ(*foreign, 5);
}

TEST(SharedMm, ReallocKeepsContents) {
    auto* p = static_cast<char*>(SharedMemGet(6));
    std::memcpy(p, "abcde", 6);
    auto* q = static_cast<char*>(SharedMemRealloc(p, 3000));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "abcde");
    EXPECT_EQ(SharedMemBlockSize(q), 3000u);
    q = static_cast<char*>(SharedMemRealloc(q, 3));
    EXPECT_EQ(std::memcmp(q, "abc", 3), 0);
    EXPECT_EQ(SharedMemRealloc(q, 0), nullptr);
    // Size 0 gives the block back, so q is no longer live and reports size 0.
    EXPECT_EQ(SharedMemBlockSize(q), 0u);
}
