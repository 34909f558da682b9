/*
 * Tests the configuration block file against images built byte by byte. Each image is a 12-byte
 * file header followed by blocks, and each block is a 16-byte header (tag, identifier, absolute
 * data offset, size) followed by its scrambled data. The fixture points the block file at a fresh
 * temporary file. Each test either compares the written file with a hand-built image or reads
 * blocks back. The tests cover the scrambler, file naming, block order after writes, read limits,
 * damaged headers, failed writes, and multi-block writes with their undo.
 */
#include "engine/blockfile.h"

#include <gtest/gtest.h>

#include <numeric>

#include "common/atomic_file.h"
#include "common/testsupport/temp_root.h"
#include "engine/scrambler.h"

namespace engine {
namespace {

using common::Bytes;

// Deterministic test data: byte i is seed + 7·i modulo 256, so seed 1 gives 1, 8, 15, and
// different seeds give different data.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// Stores v low byte first, the layout every 32-bit field of the hand images uses.
void PutU32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file image written by hand: header, then each block header followed by its (already stored) data.
struct HandBlock {
    std::uint32_t id;
    Bytes stored;
};
// The file header is the tag "CFGF", a 32-bit 1 and the first block's offset 12. Each block's data
// offset is the position right after its own header, so the first block's header sits at 12 and
// its data at 28.
Bytes HandImage(const std::vector<HandBlock>& blocks) {
    Bytes img = {'C', 'F', 'G', 'F', 1, 0, 0, 0, 12, 0, 0, 0};
    for (const auto& b : blocks) {
        const std::size_t at = img.size();
        img.resize(at + 16);
        img[at] = 'B', img[at + 1] = 'L', img[at + 2] = 'C', img[at + 3] = 'K';
        PutU32(img, at + 4, b.id);
        PutU32(img, at + 8, static_cast<std::uint32_t>(at + 16));
        PutU32(img, at + 12, static_cast<std::uint32_t>(b.stored.size()));
        img.insert(img.end(), b.stored.begin(), b.stored.end());
    }
    return img;
}

// A fresh Scrambler per call scrambles every block from the same starting state; the hand images
// depend on this, and SameDataGivesSameBytesInAnyBlock checks that the file does the same.
Bytes Scrambled(Bytes b) {
    Scrambler().ScrambleBlock(b);
    return b;
}

class BlockFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::filesystem::path file = dir / "mxhub.cfg";
    // Every block function without an explicit path uses this file, so each test works in its own
    // directory.
    void SetUp() override { SetBlockFileName(file); }
    Bytes Image() { return *common::ReadFileBytes(file); }
};

// The two single-byte checks rely on one Scrambler's state advancing by one with each byte.
TEST(ScramblerTest, KnownBytesAndRoundTripAcrossCounterHighByte) {
    Scrambler s;
    EXPECT_EQ(s.ScrambleByte(0), 'q');                  // 0 ^ 'q' + 0
    EXPECT_EQ(s.ScrambleByte(0), (']' + 1) & 0xFF);     // counter 1
    Bytes data = Pattern(70000, 3);                     // beyond 65536 the counter's third byte joins in
    Bytes copy = data;
    s.ScrambleBlock(copy);
    EXPECT_NE(copy, data);
    EXPECT_EQ(Scrambled(Bytes(65537))[65536], 'q' ^ 1);  // counter 65536: key[0], +0, XOR the third byte
    s.UnscrambleBlock(copy);
    EXPECT_EQ(copy, data);
}

// Group 1 keeps the .cfg name; other groups put their number as two digits in the extension.
TEST(BlockFileNames, GroupNamesAndTemporaryNames) {
    EXPECT_EQ(ConfigFileName(1), "mxhub.cfg");
    EXPECT_EQ(ConfigFileName(2), "mxhub.c02");
    EXPECT_EQ(ConfigFileName(99), "mxhub.c99");
    EXPECT_EQ(BlockTempName("/d/mxhub.cfg"), "/d/mxhub.cfh");
    EXPECT_EQ(BlockTempName("/d/mxhub.c09"), "/d/mxhub.c09~");  // never another group's file
    SetConfigFileName("/office", 12);
    EXPECT_EQ(BlockFileName(), "/office/mxhub.c12");
}

// A missing file gets its own result, distinct from an absent block, and the size is still zeroed.
// The first write builds header and block from nothing, and no temporary .cfh file is left
// afterwards.
TEST_F(BlockFileTest, MissingFileReadsOneAndWriteCreatesIt) {
    Bytes data;
    std::uint32_t size = 99;
    EXPECT_EQ(ReadConfigBlock(2, data, size), kBlockNoFile);
    EXPECT_EQ(size, 0u);
    const Bytes block = Pattern(100, 1);
    ASSERT_EQ(WriteConfigBlock(2, block), kBlockOk);
    EXPECT_EQ(Image(), HandImage({{2, Scrambled(block)}}));
    ASSERT_EQ(ReadConfigBlockAll(2, data, size), kBlockOk);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(data, block);
    EXPECT_FALSE(std::filesystem::exists(dir / "mxhub.cfh"));
}

// Each write puts its block in front and keeps the rest in their previous order: writes of 3, 2,
// 1, 5 leave 5, 1, 2, 3. The image comparison also checks that every data offset follows from the
// new positions.
TEST_F(BlockFileTest, ReplacedBlockGoesFirstWithRecomputedOffsets) {
    const Bytes b1 = Pattern(10, 1), b2 = Pattern(20, 2), b3 = Pattern(30, 3), b5 = Pattern(5, 5);
    ASSERT_EQ(WriteConfigBlock(3, b3), kBlockOk);
    ASSERT_EQ(WriteConfigBlock(2, b2), kBlockOk);
    ASSERT_EQ(WriteConfigBlock(1, b1), kBlockOk);
    ASSERT_EQ(WriteConfigBlock(5, b5), kBlockOk);
    EXPECT_EQ(Image(), HandImage({{5, Scrambled(b5)}, {1, Scrambled(b1)}, {2, Scrambled(b2)}, {3, Scrambled(b3)}}));
    // Replacing one in the middle keeps the others' bytes.
    const Bytes b2new = Pattern(7, 9);
    ASSERT_EQ(WriteConfigBlock(2, b2new), kBlockOk);
    EXPECT_EQ(Image(), HandImage({{2, Scrambled(b2new)}, {5, Scrambled(b5)}, {1, Scrambled(b1)}, {3, Scrambled(b3)}}));
}

// A zero-length block keeps just its 16-byte header. Reading it, or reading an identifier not in
// the file, succeeds with size 0 and clears the buffer. With a limit of 0 nothing is copied, yet
// the size still reports the 50 stored bytes.
TEST_F(BlockFileTest, EmptyBlockAbsentBlockAndMaxZero) {
    ASSERT_EQ(WriteConfigBlock(4, {}), kBlockOk);
    EXPECT_EQ(Image(), HandImage({{4, {}}}));
    Bytes data{1};
    std::uint32_t size = 7;
    EXPECT_EQ(ReadConfigBlockAll(4, data, size), kBlockOk);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(ReadConfigBlockAll(9, data, size), kBlockOk);  // absent
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(WriteConfigBlock(2, Pattern(50, 0)), kBlockOk);
    EXPECT_EQ(ReadConfigBlock(2, data, size, 0), kBlockOk);
    EXPECT_EQ(size, 50u);
    EXPECT_TRUE(data.empty());
}

// Only the first 5259 bytes are returned, correctly unscrambled, so a stored prefix decodes
// without the rest; the size reports all 6000.
TEST_F(BlockFileTest, LongerBlockThanMaxReadsMaxAndReportsStoredSize) {
    const Bytes big = Pattern(6000, 4);
    ASSERT_EQ(WriteConfigBlock(2, big), kBlockOk);
    Bytes data;
    std::uint32_t size = 0;
    ASSERT_EQ(ReadConfigBlock(2, data, size, 5259), kBlockOk);
    EXPECT_EQ(size, 6000u);
    EXPECT_EQ(data, Bytes(big.begin(), big.begin() + 5259));
}

// ScanBlockFile gives each block's data offset and size in the image. The stored bytes of blocks 1
// and 7 match, so scrambling depends neither on the identifier nor on the position in the file.
TEST_F(BlockFileTest, SameDataGivesSameBytesInAnyBlock) {
    const Bytes data = Pattern(300, 8);
    ASSERT_EQ(WriteConfigBlock(1, data), kBlockOk);
    ASSERT_EQ(WriteConfigBlock(7, data), kBlockOk);
    const Bytes img = Image();
    const auto scan = ScanBlockFile(img);
    ASSERT_EQ(scan.blocks.size(), 2u);
    auto stored = [&](const BlockLocation& b) {
        return Bytes(img.begin() + static_cast<long>(b.dataOffset), img.begin() + static_cast<long>(b.dataOffset + b.size));
    };
    EXPECT_EQ(stored(scan.blocks[0]), stored(scan.blocks[1]));
}

// A wrong first tag byte makes every identifier read as damaged, present or not. A write then
// starts a new file that holds only the new block, since nothing of the old one can be carried
// over.
TEST_F(BlockFileTest, BadMagicIsDamagedForEveryBlockAndWriteKeepsOnlyTheNewBlock) {
    Bytes img = HandImage({{1, Scrambled(Pattern(4, 1))}, {2, Scrambled(Pattern(4, 2))}});
    img[0] = 'X';
    testsupport::WriteFile(file, std::string(img.begin(), img.end()));
    Bytes data;
    std::uint32_t size = 0;
    for (std::uint32_t id = 1; id <= 10; ++id) EXPECT_EQ(ReadConfigBlock(id, data, size), kBlockDamaged) << id;
    ASSERT_EQ(WriteConfigBlock(3, Pattern(6, 3)), kBlockOk);
    EXPECT_EQ(Image(), HandImage({{3, Scrambled(Pattern(6, 3))}}));
}

// A header whose offsets do not move forward or leave the file must end the walk with result 2, never loop
// or allocate what the header claims.
TEST_F(BlockFileTest, DamagedOffsetsGiveTwoBehindTheDamage) {
    const Bytes good = HandImage({{1, Scrambled(Pattern(8, 1))}, {2, Scrambled(Pattern(8, 2))}});
    // The 12-byte file header, block 1's 16-byte header and its 8 data bytes put block 2's header
    // at 36, its data offset field at 44 and its size field at 48.
    const std::size_t second = 12 + 16 + 8;  // header of block 2
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"data offset points back to the same header", [&](Bytes& b) { PutU32(b, second + 8, second - 8); PutU32(b, second + 12, 8); }},
        {"data offset + size wraps to the file start", [&](Bytes& b) { PutU32(b, second + 8, 0); PutU32(b, second + 12, 0); }},
        {"size far past the end", [&](Bytes& b) { PutU32(b, second + 12, 0xFFFFFFF0u); }},
        {"data offset far past the end", [&](Bytes& b) { PutU32(b, second + 8, 0x7FFFFFFFu); }},
        {"truncated data", [&](Bytes& b) { b.resize(b.size() - 3); }},
        {"truncated header", [&](Bytes& b) { b.resize(second + 10); }},
        {"wrong tag", [&](Bytes& b) { b[second] = 'X'; }},
    };
    // Each case rewrites the file from the intact image, so the write of the previous case does
    // not carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes img = good;
        c.damage(img);
        testsupport::WriteFile(file, std::string(img.begin(), img.end()));
        Bytes data;
        std::uint32_t size = 0;
        EXPECT_EQ(ReadConfigBlock(1, data, size), kBlockOk);  // in front of the damage
        EXPECT_EQ(data, Pattern(8, 1));
        EXPECT_EQ(ReadConfigBlock(2, data, size), kBlockDamaged);
        // An identifier not in the file reads as damaged rather than absent, because the walk
        // stops at block 2's bad header.
        EXPECT_EQ(ReadConfigBlock(9, data, size), kBlockDamaged);
        // The next write carries over what is readable.
        ASSERT_EQ(WriteConfigBlock(5, Pattern(3, 5)), kBlockOk);
        EXPECT_EQ(ReadConfigBlock(1, data, size), kBlockOk);
        EXPECT_EQ(data, Pattern(8, 1));
        // After the rewrite the file is whole again, so the absent block 9 now reads as an empty
        // success.
        EXPECT_EQ(ReadConfigBlock(9, data, size), kBlockOk);
    }
}

// An offset of 1000 in a 12-byte file and a file shorter than the header are both damaged; a bare
// header is a valid file with no blocks.
TEST_F(BlockFileTest, FirstBlockOffsetPastTheEndOrShortHeaderIsDamaged) {
    Bytes img = HandImage({});
    PutU32(img, 8, 1000);
    testsupport::WriteFile(file, std::string(img.begin(), img.end()));
    Bytes data;
    std::uint32_t size = 0;
    EXPECT_EQ(ReadConfigBlock(2, data, size), kBlockDamaged);
    testsupport::WriteFile(file, "CFGF\1\0");
    EXPECT_EQ(ReadConfigBlock(2, data, size), kBlockDamaged);
    const Bytes empty = HandImage({});
    testsupport::WriteFile(file, std::string(empty.begin(), empty.end()));
    EXPECT_EQ(ReadConfigBlock(2, data, size), kBlockOk);  // header only: no blocks
}

// The write goes through the temporary file: with a directory in its place the write fails and the
// old bytes stay as they were.
TEST_F(BlockFileTest, FailedWriteLeavesTheOldFile) {
    ASSERT_EQ(WriteConfigBlock(1, Pattern(10, 1)), kBlockOk);
    const Bytes before = Image();
    std::filesystem::create_directory(dir / "mxhub.cfh");  // the temporary file cannot be created
    EXPECT_EQ(WriteConfigBlock(2, Pattern(10, 2)), kBlockDamaged);
    EXPECT_EQ(Image(), before);
    // A target in a missing directory also fails as damaged.
    EXPECT_EQ(WriteConfigBlockTo(dir / "missing" / "mxhub.cfg", 1, Pattern(1, 1)), kBlockDamaged);
    // An old file that cannot be read is not replaced by one without its blocks.
    std::filesystem::remove(dir / "mxhub.cfh");
    // A directory at the target path cannot be read as an old file, so the write refuses instead
    // of replacing it.
    std::filesystem::create_directory(dir / "other.cfg");
    EXPECT_EQ(WriteConfigBlockTo(dir / "other.cfg", 1, Pattern(1, 1)), kBlockDamaged);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "other.cfg"));
}

// WriteConfigBlocks puts several blocks into one replacement and fills the undo with the file's
// previous image and the image it wrote.
TEST_F(BlockFileTest, SeveralBlocksInOneReplacementAndItsUndo) {
    const Bytes b1 = Pattern(10, 1), b2 = Pattern(20, 2), b4 = Pattern(4, 4), b4new = Pattern(6, 8);
    ASSERT_EQ(WriteConfigBlock(1, b1), kBlockOk);
    ASSERT_EQ(WriteConfigBlock(4, b4), kBlockOk);
    const Bytes before = Image();
    // The new blocks first in the given order; of two with one identifier the later wins.
    const std::vector<ConfigBlockWrite> writes = {{2, b2}, {4, Pattern(3, 3)}, {4, b4new}};
    BlockFileUndo undo;
    ASSERT_EQ(WriteConfigBlocks(writes, &undo), kBlockOk);
    EXPECT_EQ(Image(), HandImage({{2, Scrambled(b2)}, {4, Scrambled(b4new)}, {1, Scrambled(b1)}}));
    ASSERT_TRUE(undo.previous.has_value());
    EXPECT_EQ(*undo.previous, before);
    EXPECT_EQ(undo.written, Image());
    // The undo puts the old file back while it still holds what the write left...
    EXPECT_EQ(RestoreConfigFile(file, undo), kBlockOk);
    EXPECT_EQ(Image(), before);
    // ...and leaves a file alone that another writer has replaced meanwhile.
    ASSERT_EQ(WriteConfigBlocks(writes, &undo), kBlockOk);
    ASSERT_EQ(WriteConfigBlock(7, Pattern(2, 7)), kBlockOk);
    const Bytes other = Image();
    EXPECT_EQ(RestoreConfigFile(file, undo), kBlockOk);
    EXPECT_EQ(Image(), other);
    // A write that created the file is undone by removing it.
    const auto fresh = dir / "mxhub.c02";
    ASSERT_EQ(WriteConfigBlocksTo(fresh, writes, &undo), kBlockOk);
    // A created file has no previous image, which makes the restore remove the file.
    EXPECT_FALSE(undo.previous.has_value());
    EXPECT_EQ(RestoreConfigFile(fresh, undo), kBlockOk);
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

}  // namespace
}  // namespace engine
