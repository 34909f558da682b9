/*
 * Loads the store API library through StoreApi and checks its memory exports against the shared
 * memory manager's counters. GetMemX and FreeMemX handle blocks of the library's own heap, GetMemC
 * and FreeMemC handle blocks of the core's heap, and NewStrX and DisposeStrX handle heap copies of
 * length-prefixed strings. Each test compares the live-block count before and after and expects no
 * free on the wrong heap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/testsupport/temp_root.h"
#include "outside/sharedmm/sharedmm.h"
#include "store/tests/storeapi_loader.h"

namespace {

using storetest::StoreApi;
using GetMemFn = void (*)(void**, std::uint32_t);
using NewStrFn = unsigned char* (*)(const unsigned char*);
using DisposeStrFn = void (*)(unsigned char**);

}  // namespace

TEST(StoreApiMemory, BlocksOfBothHeapsGoBackToTheirOwnExports) {
    testsupport::TempRoot root;
    StoreApi api;
    auto getMemX = api.Get<GetMemFn>("GetMemX");
    auto freeMemX = api.Get<GetMemFn>("FreeMemX");
    auto getMemC = api.Get<GetMemFn>("GetMemC");
    auto freeMemC = api.Get<GetMemFn>("FreeMemC");
    ASSERT_TRUE(getMemX && freeMemX && getMemC && freeMemC);
    // The counters are read before any allocation, so the test sees only its own blocks.
    const std::size_t liveBefore = SharedMemLiveBlocks();
    SharedMemResetCounters();

    // p starts as 1 so that the test sees getMemX overwrite it.
    void* p = reinterpret_cast<void*>(1);
    getMemX(&p, 65535);
    ASSERT_NE(p, nullptr);
    // 65535 bytes is the largest size that gets a block here; 65536 already gets none.
    EXPECT_EQ(SharedMemBlockSize(p), 65535u);
    std::memset(p, 0xAB, 65535);  // the whole block is the caller's
    freeMemX(&p, 65535);
    EXPECT_NE(p, nullptr);  // the variable keeps its value
    EXPECT_EQ(SharedMemLiveBlocks(), liveBefore);

    // A size the interface cannot hold gets no block, never a short one.
    for (std::uint32_t size : {65536u, 65537u, 0x10010u, 0u}) {
        // Every one of these sizes, 0 included, turns p to null.
        p = reinterpret_cast<void*>(1);
        getMemX(&p, size);
        EXPECT_EQ(p, nullptr) << size;
    }
    freeMemX(&p, 0);  // nil is accepted

    void* c = nullptr;
    getMemC(&c, 256);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(SharedMemBlockSize(c), 0u);  // the core's heap, not the library's
    freeMemC(&c, 0);
    EXPECT_EQ(SharedMemWrongFrees(), 0u);
    EXPECT_EQ(SharedMemLiveBlocks(), liveBefore);
}

TEST(StoreApiMemory, HeapStrings) {
    testsupport::TempRoot root;
    StoreApi api;
    auto newStr = api.Get<NewStrFn>("NewStrX");
    auto disposeStr = api.Get<DisposeStrFn>("DisposeStrX");
    ASSERT_TRUE(newStr && disposeStr);
    const unsigned char empty[1] = {0};
    // An empty string, with length byte 0, gives null rather than a block.
    EXPECT_EQ(newStr(empty), nullptr);
    const unsigned char text[] = "\x05" "Ahoj!";
    unsigned char* s = newStr(text);
    ASSERT_NE(s, nullptr);
    // The copy is 6 bytes: the length byte 5 and the five characters.
    EXPECT_EQ(SharedMemBlockSize(s), 6u);
    EXPECT_EQ(std::memcmp(s, text, 6), 0);
    disposeStr(&s);
    EXPECT_EQ(s, nullptr);
    disposeStr(&s);  // nil: nothing to free
    EXPECT_EQ(SharedMemWrongFrees(), 0u);
}
