/*
 * Reads users' X.400 address records through the store core and writes them straight into the
 * index and data files in the launch directory. Index entries are found by an upper-cased key of
 * at most eight characters. A store either overwrites the record at the offset the index gives or
 * appends the record and a new index entry. A delete rewrites only the index, through an atomic
 * replace.
 */
#include "adminlib/x400_files.h"

#include <cctype>
#include <cstring>
#include <fstream>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"

namespace adminlib {
namespace {

// Key for the index: the first 8 characters upper-cased, so "ab12cd34xy" and "AB12CD34" hit the
// same entry. The unsigned char cast keeps toupper defined for bytes above 127.
std::string Key(std::string_view id) {
    std::string k(id.substr(0, 8));
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

// The name is joined to the launch directory and mapped through HostPath.
std::filesystem::path File(const char* name) { return wmcore::HostPath(wmcore::wmGetLaunchDir() + name); }

// A fresh index header: version text at 0, a fixed text at 5 and the 16-bit entry count at 26,
// with the rest zero.
std::vector<std::uint8_t> Header(std::uint16_t count) {
    std::vector<std::uint8_t> h(kX400IndexHeaderSize, 0);
    common::RecordWriter w(h);
    w.ShortStr(0, 4, "2.00", common::CodePage::kRaw);
    w.ShortStr(5, 15, "(c) Korvane", common::CodePage::kRaw);
    w.U16(26, count);
    return h;
}

}  // namespace

int GetUserX400Record(std::string_view userId, std::vector<std::uint8_t>& record) {
    // Zero-filled first, so when the core hands back no buffer the caller still gets 2821 zero
    // bytes and 0.
    record.assign(kX400RecordBytes, 0);
    std::uint8_t* core = nullptr;
    const int r = wmcore::wmGetUserX400Record(userId, &core);
    // Only core result 3 is an error; other results go on to the copy.
    if (r == 3) return kErrReadUserAddress;
    if (core) {
        std::memcpy(record.data(), core, kX400RecordBytes);
        wmcore::wmFreeMem(core);
    }
    return 0;
}

int SetUserX400Record(std::string_view userId, const std::uint8_t* record) {
    const auto indexPath = File("MVYX.X4I"), dataPath = File("MVYX.X4A");
    std::error_code ec;
    const std::string key = Key(userId);
    // With no index, the data file is written anew holding just this record, at offset 0, so the
    // new entry's offset field can stay zero.
    if (!std::filesystem::exists(indexPath, ec)) {
        auto index = Header(1);
        std::vector<std::uint8_t> entry(kX400IndexEntrySize, 0);
        common::RecordWriter(entry).ShortStr(0, 8, key, common::CodePage::kRaw);
        index.insert(index.end(), entry.begin(), entry.end());
        // Data goes first; if that write fails the index is never written, and either failure
        // gives 609.
        if (common::WriteFileAtomic(dataPath, std::span<const std::uint8_t>(record, kX400RecordBytes)) ||
            common::WriteFileAtomic(indexPath, index))
            return kErrWritingUserAddress;
        return 0;
    }
    std::fstream index(indexPath, std::ios::in | std::ios::out | std::ios::binary);
    std::fstream data(dataPath, std::ios::in | std::ios::out | std::ios::binary);
    // Both files must already exist here, so a missing data file next to an existing index gives
    // 609.
    if (!index || !data) return kErrWritingUserAddress;
    std::vector<std::uint8_t> header(kX400IndexHeaderSize);
    if (!index.read(reinterpret_cast<char*>(header.data()), kX400IndexHeaderSize)) return kErrWritingUserAddress;
    // Entries are scanned up to the header's count, not to the file's length.
    const std::uint16_t count = common::RecordView(header).U16(26);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> entry(kX400IndexEntrySize);
        if (!index.read(reinterpret_cast<char*>(entry.data()), kX400IndexEntrySize)) break;
        const common::RecordView e(entry);
        if (e.ShortStr(0, 8, common::CodePage::kRaw) != key) continue;
        // Overwrite in place at the offset held at byte 9 of the entry; the index stays as it is.
        data.seekp(e.U32(9));
        data.write(reinterpret_cast<const char*>(record), kX400RecordBytes);
        return data.flush() ? 0 : kErrWritingUserAddress;
    }
    // Not indexed, or the index ended early: the record goes at the data file's end, and that
    // position becomes the new entry's offset.
    data.seekp(0, std::ios::end);
    const auto at = static_cast<std::uint32_t>(data.tellp());
    data.write(reinterpret_cast<const char*>(record), kX400RecordBytes);
    std::vector<std::uint8_t> entry(kX400IndexEntrySize, 0);
    common::RecordWriter ew(entry);
    ew.ShortStr(0, 8, key, common::CodePage::kRaw);
    ew.U32(9, at);
    // Reading may have reached end of file and set failbit, which would make every later write on
    // this stream fail.
    index.clear();
    // The entry goes right after the counted entries, writing over anything beyond them. For
    // example, count 3 puts it at 28 + 3*13 = 67.
    index.seekp(static_cast<std::streamoff>(kX400IndexHeaderSize + count * kX400IndexEntrySize));
    index.write(reinterpret_cast<const char*>(entry.data()), kX400IndexEntrySize);
    // The header is rewritten last, with the count raised by one.
    common::RecordWriter(header).U16(26, static_cast<std::uint16_t>(count + 1));
    index.seekp(0);
    index.write(reinterpret_cast<const char*>(header.data()), kX400IndexHeaderSize);
    return data.flush() && index.flush() ? 0 : kErrWritingUserAddress;
}

int DeleteUserX400Record(std::string_view userId) {
    const auto indexPath = File("MVYX.X4I");
    // The whole index is read at once; with no file there is nothing to delete.
    const auto bytes = common::ReadFileBytes(indexPath);
    if (!bytes) return 0;
    // A file shorter than a header cannot be an index, so the result is 609.
    if (bytes->size() < kX400IndexHeaderSize) return kErrWritingUserAddress;
    const std::string key = Key(userId);
    std::vector<std::uint8_t> out(bytes->begin(), bytes->begin() + kX400IndexHeaderSize);
    std::uint16_t kept = 0;
    // Every full 13-byte entry after the header is checked, whatever the header's count says. A
    // trailing partial entry is dropped, and every entry with the key goes, not just the first.
    for (std::size_t off = kX400IndexHeaderSize; off + kX400IndexEntrySize <= bytes->size(); off += kX400IndexEntrySize) {
        const common::RecordView e(std::span<const std::uint8_t>(bytes->data() + off, kX400IndexEntrySize));
        if (e.ShortStr(0, 8, common::CodePage::kRaw) == key) continue;
        out.insert(out.end(), bytes->begin() + static_cast<std::ptrdiff_t>(off),
                   bytes->begin() + static_cast<std::ptrdiff_t>(off + kX400IndexEntrySize));
        ++kept;
    }
    // The count comes from what was kept. For example, a 67-byte index with one match becomes 54
    // bytes with count 2.
    common::RecordWriter(out).U16(26, kept);
    // The new index replaces the old one in one rename (the original goes through MVYX.X4-).
    return common::WriteFileAtomic(indexPath, out) ? kErrWritingUserAddress : 0;
}

}  // namespace adminlib
