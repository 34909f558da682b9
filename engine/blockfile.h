#pragma once
// The configuration block file: a header ("CFGF", version 1, offset of the first block) followed by
// numbered blocks ("BLCK", identifier, data offset, size, then the scrambled data). This unit knows
// nothing of the contents; it reads one block by number and replaces one block by writing a whole new
// file beside the old one and renaming it over it, so a crash leaves the old file or the new one.
//
// A damaged file (bad magic, a short header, a block header whose offsets do not move forward or point
// past the end of the file) reads as result 2 for every block at or behind the damage; it can never make
// the reader loop or allocate more than the file holds. All operations of the unit are serialised by
// one process-wide lock.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/record.h"

namespace engine {

inline constexpr char kBlockFileMagic[] = "CFGF";
inline constexpr char kBlockTag[] = "BLCK";
inline constexpr std::uint16_t kBlockFileVersion = 1;
inline constexpr std::size_t kBlockFileHeaderSize = 12;
inline constexpr std::size_t kBlockHeaderSize = 16;
// Header fields.
inline constexpr std::size_t kOffMagic = 0, kOffVersion = 4, kOffReserved = 6, kOffFirstBlock = 8;
// Block header fields.
inline constexpr std::size_t kOffBlockTag = 0, kOffBlockId = 4, kOffBlockData = 8, kOffBlockSize = 12;

// Result codes of the reader and the writer.
inline constexpr int kBlockOk = 0;
inline constexpr int kBlockNoFile = 1;
inline constexpr int kBlockDamaged = 2;

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// One block header found while walking a file image.
struct BlockLocation {
    std::uint32_t id = 0;
    std::uint64_t headerOffset = 0;
    std::uint64_t dataOffset = 0;
    std::uint32_t size = 0;  // the data lie wholly inside the file, behind their header
};

struct BlockScan {
    bool damaged = false;                // the walk stopped at damage rather than at the end of the file
    std::vector<BlockLocation> blocks;   // every sound block in front of that point, in file order
};

// Walks the blocks of a file image; never reads outside it.
BlockScan ScanBlockFile(std::span<const std::uint8_t> image);

// Reads block `id` of a file image: `size` gets the stored size, `data` at most `max` unscrambled bytes.
int ReadBlockFromImage(std::span<const std::uint8_t> image, std::uint32_t id, common::Bytes& data,
                       std::uint32_t& size, std::size_t max = kNoLimit);

// The image of a file that holds `data` as block `id` first, followed by the readable blocks of `old`
// with other identifiers (stored bytes copied as they are, data offsets recomputed).
common::Bytes BuildBlockFileImage(std::span<const std::uint8_t> old, std::uint32_t id,
                                  std::span<const std::uint8_t> data);

// One block of a replacement of several blocks at once.
struct ConfigBlockWrite {
    std::uint32_t id = 0;
    common::Bytes data;  // plain; scrambled on the way into the image
};

// The same for several blocks: the new blocks first, in the given order (of two with one identifier the
// later one wins), then the readable blocks of `old` that none of them replaces.
common::Bytes BuildBlockFileImage(std::span<const std::uint8_t> old, std::span<const ConfigBlockWrite> blocks);

// "mxhub.cfg" for group 1, "mxhub.c02" ... "mxhub.c99" for the others.
std::string ConfigFileName(int group);
// The temporary name used while replacing `file`: "mxhub.cfh" beside "mxhub.cfg"; for the other groups
// the name plus "~", which no other file of the system uses.
std::filesystem::path BlockTempName(const std::filesystem::path& file);

// The unit's current file.
void SetBlockFileName(const std::filesystem::path& path);
std::filesystem::path BlockFileName();
// Sets the current file to the office directory's block file of the configuration group.
void SetConfigFileName(const std::filesystem::path& officeDir, int group);

// 0 success (size 0 when the block is absent or empty, nothing read when max is 0), 1 no file, 2 damaged.
int ReadConfigBlock(std::uint32_t id, common::Bytes& data, std::uint32_t& size, std::size_t max = kNoLimit);
int ReadConfigBlockAll(std::uint32_t id, common::Bytes& data, std::uint32_t& size);
// 0 success, 2 failure (the old file is then left as it was).
int WriteConfigBlock(std::uint32_t id, std::span<const std::uint8_t> data);

// The same on a named file, under the same lock.
int ReadConfigBlockFrom(const std::filesystem::path& file, std::uint32_t id, common::Bytes& data,
                        std::uint32_t& size, std::size_t max = kNoLimit);
int WriteConfigBlockTo(const std::filesystem::path& file, std::uint32_t id, std::span<const std::uint8_t> data);

// What RestoreConfigFile needs to undo one WriteConfigBlocks.
struct BlockFileUndo {
    std::optional<common::Bytes> previous;  // the file before the write; nullopt when there was none
    common::Bytes written;                  // the file the write left
};

// Replaces several blocks in one replacement of the file, under the lock, so no other writer's block can
// fall between them. 0 success, 2 failure (the old file is then left as it was). `undo` (when given) is
// filled on success.
int WriteConfigBlocks(std::span<const ConfigBlockWrite> blocks, BlockFileUndo* undo = nullptr);
int WriteConfigBlocksTo(const std::filesystem::path& file, std::span<const ConfigBlockWrite> blocks,
                        BlockFileUndo* undo = nullptr);

// Undoes a WriteConfigBlocks whose companion writes failed: puts the previous file back (or removes the
// file when there was none), under the lock, but only while the file still holds what that write left; a
// file that another writer replaced meanwhile is left alone. 0 success or nothing to undo, 2 failure.
int RestoreConfigFile(const std::filesystem::path& file, const BlockFileUndo& undo);

}  // namespace engine
