/*
 * Reads and writes per-office files for the administration. Password files are 9-byte records (a
 * length byte and up to 8 characters) coded with a key made from the file's own name. Office
 * records and entry tables are copied into blocks from the core heap, which the caller then owns.
 * The user lookup scans the launch directory's user list and unscrambles each stored identifier
 * before comparing it. The system-directory calls build their paths through SystemFile, so an
 * empty system directory or an empty name makes them fail early.
 */
#include "outside/wmcore/counterpart_core.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr std::uint8_t kPasswordFileMode = 2;
constexpr std::uint32_t kPasswordFileNumber = 0x4845504Fu;
// The record is 9 bytes: the length byte plus 8 password characters.
constexpr std::size_t kPasswordFileSize = 1 + kOfficePasswordMax;

constexpr std::size_t kIdFirstAddress = 1191;  // addresses 2..8, then ports 2..8
// Eight 32-bit line kinds take the last 32 bytes: 1653 + 32 = 1685, the full record size.
constexpr std::size_t kIdLineKinds = 1653;     // 8 x 32-bit

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// The password is coded with the file's own name, so a file copied to another office's name does
// not read as that office's password.
FileCoding PasswordCoding(std::string_view fileName) {
    FileCoding c;
    c.mode = kPasswordFileMode;
    c.key = Upper(fileName.substr(0, 12));
    c.number = kPasswordFileNumber;
    return c;
}

// An empty result stands for failure, and each caller checks for it before reading or writing.
std::string SystemFile(std::string_view name) {
    const std::string system = wmGetSystemDir();
    if (system.empty() || name.empty()) return {};
    return system + std::string(name);
}

std::uint8_t* HeapBlock(std::size_t size) {
    void* block = nullptr;
    // The result is null when the core heap cannot supply the block; callers then report that
    // there is no record.
    wmGetMem(&block, static_cast<std::uint32_t>(size));
    return static_cast<std::uint8_t*>(block);
}

}  // namespace

bool wmReadOfficePasswordFile(std::string_view fileName, std::string& password) {
    password.clear();
    const std::string path = SystemFile(fileName.substr(0, 12));
    if (path.empty()) return false;
    auto bytes = common::ReadFileBytes(HostPath(path));
    // Any other length is treated as damage before decoding starts.
    if (!bytes || bytes->size() != kPasswordFileSize) return false;
    // Decoding covers the length byte too, so the length can only be checked after this call.
    ApplyCoding(PasswordCoding(fileName), 0, bytes->data(), bytes->size());
    const std::uint8_t len = (*bytes)[0];
    if (len > kOfficePasswordMax) return false;
    password = common::DecodeText(common::AsChars(std::span<const std::uint8_t>(bytes->data() + 1, len)),
                                  common::CodePage::kCp1250);
    return true;
}

bool wmWriteOfficePasswordFile(std::string_view fileName, std::string_view password) {
    const std::string path = SystemFile(fileName.substr(0, 12));
    if (path.empty()) return false;
    std::array<std::uint8_t, kPasswordFileSize> rec{};
    // The record starts zeroed, so the bytes after a shorter password are zero before coding. A
    // longer password is cut to the 8-character field.
    common::RecordWriter(rec).ShortStr(0, kOfficePasswordMax, password);
    ApplyCoding(PasswordCoding(fileName), 0, rec.data(), rec.size());
    return !common::WriteFileAtomic(HostPath(path), std::span<const std::uint8_t>(rec));
}

std::uint8_t* wmReadOfficeIdRecord(std::string_view officeId) {
    const std::string path = SystemFile(officeId.empty() ? std::string_view() : officeId.substr(0, 8));
    if (path.empty()) return nullptr;
    const auto bytes = common::ReadFileBytes(HostPath(path + ".GID"));
    if (!bytes || bytes->empty()) return nullptr;
    std::uint8_t* block = HeapBlock(kOfficeIdRecordSize);
    if (!block) return nullptr;
    std::memcpy(block, bytes->data(), std::min(bytes->size(), kOfficeIdRecordSize));
    // For a 1639-byte file, bytes 1191 to 1638 are copied and then cleared again, and all eight
    // line kinds become 1.
    if (bytes->size() < kOfficeIdRecordSize) {
        // The older layouts end before the further addresses; their numbers are ordinary lines.
        std::memset(block + kIdFirstAddress, 0, kOfficeIdRecordSize - kIdFirstAddress);
        common::RecordWriter w(std::span<std::uint8_t>(block, kOfficeIdRecordSize));
        for (int k = 0; k < 8; ++k) w.U32(kIdLineKinds + 4 * static_cast<std::size_t>(k), 1);
    }
    return block;
}

std::uint8_t* wmReadOfficeEntries(std::string_view officeId, std::uint32_t* count) {
    if (count) *count = 0;
    const std::string path = SystemFile(officeId.empty() ? std::string_view() : officeId.substr(0, 8));
    if (path.empty()) return nullptr;
    const auto bytes = common::ReadFileBytes(HostPath(path + ".GUS"));
    if (!bytes) return nullptr;
    // A trailing partial entry is dropped: a 12-byte file gives 2 entries and 10 copied bytes.
    const std::size_t n = bytes->size() / kOfficeEntrySize;
    if (n == 0) return nullptr;
    std::uint8_t* block = HeapBlock(n * kOfficeEntrySize);
    if (!block) return nullptr;
    std::memcpy(block, bytes->data(), n * kOfficeEntrySize);
    if (count) *count = static_cast<std::uint32_t>(n);
    return block;
}

int wmFindNETUser(std::uint32_t userId) {
    // 256-byte password blocks; the identifier (string[8] at 49) went through the field scrambler.
    constexpr std::size_t kBlock = 256, kIdField = 49;
    const auto bytes = common::ReadFileBytes(HostPath(wmGetLaunchDir() + "MVYX.USR"));
    if (!bytes) return -1;
    // An empty list passes this check and the function ends with 1, not found.
    if (bytes->size() % kBlock != 0) return -2;
    char wanted[9];
    // For example, user 0x1A2B is sought as "00001A2B", the form the unscrambled field must match.
    std::snprintf(wanted, sizeof wanted, "%08X", userId);
    for (std::size_t at = 0; at < bytes->size(); at += kBlock) {
        std::array<std::uint8_t, 9> field{};
        std::memcpy(field.data(), bytes->data() + at + kIdField, field.size());
        const int len = field[0];
        // Only fields whose length byte is 8 can hold such an identifier; all others are skipped.
        if (len != 8) continue;
        // Undoes the scrambler round by round, with g running from 8 down to 2. Each round first
        // undoes the chained XOR of neighbouring bytes from the back, then swaps the group ends,
        // then removes the XOR with each position. The order of these three steps within a round
        // matters.
        for (int g = len; g >= 2; --g) {
            for (int j = len - 1; j >= 1; --j) field[j] ^= field[j + 1];
            for (int d = len / g - 1; d >= 0; --d) std::swap(field[d * g + 1], field[(d + 1) * g]);
            for (int i = 1; i <= len; ++i) field[i] ^= static_cast<std::uint8_t>(i);
        }
        if (std::memcmp(field.data() + 1, wanted, 8) == 0) return 0;
    }
    return 1;
}

}  // namespace wmcore
