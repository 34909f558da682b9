/*
 * Reads and rewrites the configuration block file. ScanBlockFile walks a file image header by
 * header and collects the sound blocks. ReadBlockFromImage and the readers look a block up in that
 * walk and unscramble its bytes. BuildBlockFileImage composes a fresh image from new blocks plus
 * the old file's other blocks. The writers read the old file, build the image and hand it to
 * ReplaceFile, which writes a temporary file and renames it over the old one. The current file
 * name and every file operation share one non-recursive mutex, so no locked function calls another
 * that takes it.
 */
#include "engine/blockfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/file_bytes.h"
#include "engine/scrambler.h"

namespace engine {
namespace {

// Guards the current file name and every file operation.
std::mutex& UnitLock() {
    // A function-local static, so it is constructed on first use.
    static std::mutex lock;
    return lock;
}

// Read and written only while UnitLock is held (SetBlockFileName, BlockFileName).
std::filesystem::path& CurrentFile() {
    static std::filesystem::path file;
    return file;
}

// Compares exactly four bytes with no terminator; callers check first that four bytes exist at
// `off`.
bool HasTag(std::span<const std::uint8_t> bytes, std::size_t off, const char* tag) {
    return std::memcmp(bytes.data() + off, tag, 4) == 0;
}

// write may take fewer bytes than asked, so it loops; EINTR is retried, and a zero return counts
// as failure so the loop cannot spin.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the whole image to the temporary name, flushes it and renames it over the block file.
bool ReplaceFile(const std::filesystem::path& file, const common::Bytes& image) {
    const auto tmp = BlockTempName(file);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, image.data(), image.size());
    // The data reach the disk before the rename makes the new name visible, so a crash never
    // leaves a renamed but empty file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) {
        struct stat st{};
        // Keeps the permission bits of the file being replaced; with no old file the temporary
        // keeps the mode it was created with (0644, less the umask).
        if (::stat(file.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
        ok = ::rename(tmp.c_str(), file.c_str()) == 0;
    }
    // On any failure only the temporary goes; the block file itself was never touched because the
    // rename did not happen.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

BlockScan ScanBlockFile(std::span<const std::uint8_t> image) {
    BlockScan scan;
    const std::uint64_t fileSize = image.size();
    if (fileSize < kBlockFileHeaderSize || !HasTag(image, kOffMagic, kBlockFileMagic)) {
        scan.damaged = true;
        return scan;
    }
    const common::RecordView header(image);
    // The version field is not checked; only the magic decides whether the header is usable.
    std::uint64_t pos = header.U32(kOffFirstBlock);
    // pos equal to the file size is allowed and yields a file with no blocks and no damage.
    if (pos > fileSize) {
        scan.damaged = true;
        return scan;
    }
    while (pos < fileSize) {
        // Example: a 40-byte file with pos 30 leaves 10 bytes, fewer than a 16-byte block header,
        // so the walk stops as damaged.
        if (fileSize - pos < kBlockHeaderSize || !HasTag(image, pos, kBlockTag)) {
            scan.damaged = true;
            break;
        }
        BlockLocation block;
        block.headerOffset = pos;
        block.id = header.U32(pos + kOffBlockId);
        block.dataOffset = header.U32(pos + kOffBlockData);
        block.size = header.U32(pos + kOffBlockSize);
        // The data must lie behind their header and inside the file; otherwise the next header would not
        // move forward (a loop) or the size would claim more than the file holds.
        const std::uint64_t next = block.dataOffset + block.size;
        // Example: a header at 12 needs data at 28 or later; data at 28 with size 5 gives next 33,
        // which must not exceed the file size. Both offsets are 32-bit values summed in 64 bits,
        // so the sum cannot wrap.
        if (block.dataOffset < pos + kBlockHeaderSize || next > fileSize) {
            scan.damaged = true;
            break;
        }
        scan.blocks.push_back(block);
        pos = next;
    }
    return scan;
}

int ReadBlockFromImage(std::span<const std::uint8_t> image, std::uint32_t id, common::Bytes& data,
                       std::uint32_t& size, std::size_t max) {
    data.clear();
    size = 0;
    const BlockScan scan = ScanBlockFile(image);
    const auto found = std::find_if(scan.blocks.begin(), scan.blocks.end(),
                                    [id](const BlockLocation& b) { return b.id == id; });
    // A block missing from a damaged file may lie behind the damage, so it reports 2; missing from
    // a sound file it is success with size 0. With duplicate identifiers the earlier block is
    // found.
    if (found == scan.blocks.end()) return scan.damaged ? kBlockDamaged : kBlockOk;
    size = found->size;
    // The stored size is still reported when nothing is copied.
    if (max == 0 || found->size < 1) return kBlockOk;
    // Only the first `count` bytes are copied and unscrambled.
    const std::uint64_t count = std::min<std::uint64_t>(found->size, max);
    if (found->dataOffset > image.size() || image.size() - found->dataOffset < count) return kBlockDamaged;
    data.assign(image.begin() + static_cast<std::ptrdiff_t>(found->dataOffset),
                image.begin() + static_cast<std::ptrdiff_t>(found->dataOffset + count));
    Scrambler().UnscrambleBlock(data);
    return kBlockOk;
}

common::Bytes BuildBlockFileImage(std::span<const std::uint8_t> old, std::uint32_t id,
                                  std::span<const std::uint8_t> data) {
    const ConfigBlockWrite one{id, common::Bytes(data.begin(), data.end())};
    return BuildBlockFileImage(old, std::span<const ConfigBlockWrite>(&one, 1));
}

common::Bytes BuildBlockFileImage(std::span<const std::uint8_t> old, std::span<const ConfigBlockWrite> blocks) {
    // The first block starts right behind the 12-byte header.
    common::Bytes image(kBlockFileHeaderSize);
    {
        common::RecordWriter w(image);
        w.Bytes(kOffMagic, common::AsBytes(kBlockFileMagic).first(4));
        w.U16(kOffVersion, kBlockFileVersion);
        w.U16(kOffReserved, 0);
        w.U32(kOffFirstBlock, kBlockFileHeaderSize);
    }
    // Each block's data follow straight after its 16-byte header. Example: with an image of 12
    // bytes, the header fills 12..28 and the data offset is 28.
    auto append = [&image](std::uint32_t blockId, std::span<const std::uint8_t> stored) {
        const std::size_t at = image.size();
        image.resize(at + kBlockHeaderSize);
        common::RecordWriter w(image);
        w.Bytes(at + kOffBlockTag, common::AsBytes(kBlockTag).first(4));
        w.U32(at + kOffBlockId, blockId);
        w.U32(at + kOffBlockData, static_cast<std::uint32_t>(at + kBlockHeaderSize));
        w.U32(at + kOffBlockSize, static_cast<std::uint32_t>(stored.size()));
        image.insert(image.end(), stored.begin(), stored.end());
    };
    auto replaced = [&blocks](std::uint32_t blockId) {
        return std::any_of(blocks.begin(), blocks.end(), [blockId](const ConfigBlockWrite& b) { return b.id == blockId; });
    };
    // Of equal identifiers only the last is written. Example: ids 5, 7, 5 yield block 7, then the
    // second 5.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const bool laterWins = std::any_of(blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, blocks.end(),
                                           [&](const ConfigBlockWrite& b) { return b.id == blocks[i].id; });
        if (laterWins) continue;
        common::Bytes scrambled = blocks[i].data;
        Scrambler().ScrambleBlock(scrambled);
        append(blocks[i].id, scrambled);
    }
    // Old blocks are copied still scrambled. Blocks behind damage in the old file are lost, since
    // the scan stops there.
    for (const BlockLocation& b : ScanBlockFile(old).blocks) {
        if (replaced(b.id)) continue;
        append(b.id, old.subspan(b.dataOffset, b.size));
    }
    return image;
}

std::string ConfigFileName(int group) {
    // Group 1, zero, negatives and anything above 99 all map to "mxhub.cfg". Example: group 7
    // gives "mxhub.c07".
    if (group <= 1 || group > 99) return "mxhub.cfg";
    char name[16];
    std::snprintf(name, sizeof name, "mxhub.c%02d", group);
    return name;
}

std::filesystem::path BlockTempName(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    // "mxhub.cfg" becomes "mxhub.cfh"; "mxhub.c07" becomes "mxhub.c07~".
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "cfg") == 0) {
        name.back() = 'h';
    } else {
        name += '~';
    }
    return file.parent_path() / name;
}

void SetBlockFileName(const std::filesystem::path& path) {
    std::lock_guard lock(UnitLock());
    CurrentFile() = path;
}

std::filesystem::path BlockFileName() {
    std::lock_guard lock(UnitLock());
    return CurrentFile();
}

void SetConfigFileName(const std::filesystem::path& officeDir, int group) {
    SetBlockFileName(officeDir / ConfigFileName(group));
}

int ReadConfigBlockFrom(const std::filesystem::path& file, std::uint32_t id, common::Bytes& data,
                        std::uint32_t& size, std::size_t max) {
    std::lock_guard lock(UnitLock());
    data.clear();
    size = 0;
    // An empty path or a file that cannot be read both give 1.
    const auto image = file.empty() ? std::nullopt : ReadWholeFile(file);
    if (!image) return kBlockNoFile;
    return ReadBlockFromImage(*image, id, data, size, max);
}

int WriteConfigBlockTo(const std::filesystem::path& file, std::uint32_t id, std::span<const std::uint8_t> data) {
    const ConfigBlockWrite one{id, common::Bytes(data.begin(), data.end())};
    return WriteConfigBlocksTo(file, std::span<const ConfigBlockWrite>(&one, 1));
}

int WriteConfigBlocksTo(const std::filesystem::path& file, std::span<const ConfigBlockWrite> blocks,
                        BlockFileUndo* undo) {
    std::lock_guard lock(UnitLock());
    if (file.empty()) return kBlockDamaged;
    std::error_code ec;
    std::optional<common::Bytes> old;
    // When there is no file, the image holds only the new blocks and `previous` stays nullopt, so
    // a later restore removes the file.
    if (std::filesystem::exists(file, ec)) {
        // An old file that is there but cannot be read must not be replaced by one that lacks its blocks.
        old = ReadWholeFile(file);
        if (!old) return kBlockDamaged;
    }
    common::Bytes image = BuildBlockFileImage(old ? *old : common::Bytes{}, blocks);
    if (!ReplaceFile(file, image)) return kBlockDamaged;
    // Filled only after the rename succeeded, so a failed write leaves `undo` as it was.
    if (undo) *undo = BlockFileUndo{std::move(old), std::move(image)};
    return kBlockOk;
}

int RestoreConfigFile(const std::filesystem::path& file, const BlockFileUndo& undo) {
    std::lock_guard lock(UnitLock());
    if (file.empty()) return kBlockDamaged;
    const auto current = ReadWholeFile(file);
    // A file that cannot be read, or that no longer matches what this write left, is treated as
    // nothing to undo and returns 0.
    if (!current || *current != undo.written) return kBlockOk;
    // The previous image goes back by the same temporary-and-rename path.
    if (undo.previous) return ReplaceFile(file, *undo.previous) ? kBlockOk : kBlockDamaged;
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return ec ? kBlockDamaged : kBlockOk;
}

// The name is fetched under the lock and then released before ReadConfigBlockFrom takes it again;
// the mutex is not recursive, so these two steps cannot be nested.
int ReadConfigBlock(std::uint32_t id, common::Bytes& data, std::uint32_t& size, std::size_t max) {
    return ReadConfigBlockFrom(BlockFileName(), id, data, size, max);
}

int ReadConfigBlockAll(std::uint32_t id, common::Bytes& data, std::uint32_t& size) {
    return ReadConfigBlock(id, data, size, kNoLimit);
}

int WriteConfigBlock(std::uint32_t id, std::span<const std::uint8_t> data) {
    return WriteConfigBlockTo(BlockFileName(), id, data);
}

int WriteConfigBlocks(std::span<const ConfigBlockWrite> blocks, BlockFileUndo* undo) {
    return WriteConfigBlocksTo(BlockFileName(), blocks, undo);
}

}  // namespace engine
