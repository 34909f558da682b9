/*
 * Reads and writes the office configuration, MVYX.EMI, with MVYX.EMY as the backup copy, in the
 * launch directory. A file holds a header, a fixed record and a table of rights entries. Loading
 * converts the stored record to its in-memory form, puts it into the Session buffer, points
 * emiPointer at it and sets the mail type and set B's default coding. wmSetEntryTable then writes
 * the user's rights just past the record. Writes are staged into a ".$$$" file that an optional
 * hook may veto, and the commit step renames that file over the target.
 */
#include "outside/wmcore/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/session_state.h"

namespace wmcore {

// XOR applied twice restores the bytes, so ToggleCodingString serves both directions.
const std::array<std::uint8_t, 8> kCodingStringXor = {0x5A, 0xC3, 0x17, 0x9E, 0x61, 0xB4, 0x2D, 0xF8};

namespace {

std::mutex gHookMu;
ConfigWriteHook gHook;

// Unknown types are written as "LAN".
const char* TypeName(std::uint8_t type) {
    switch (type) {
        case kMailNet: return "NET";
        case kMailLan: return "LAN";
        case kMailSm: return "SM ";
        case kMailRm: return "RM ";
        case kMailRmv: return "RMV";
        default: return "LAN";
    }
}

std::uint8_t TypeFromHeader(const std::uint8_t* h) {
    // Bytes 9-12 hold the version. Any version other than "2.00" is read as LAN; otherwise the
    // type name sits at 13-15.
    if (std::memcmp(h + 9, "2.00", 4) != 0) return kMailLan;
    const std::string name(reinterpret_cast<const char*>(h + 13), 3);
    if (name == "NET") return kMailNet;
    if (name == "SM ") return kMailSm;
    if (name == "RM ") return kMailRm;
    if (name == "RMV") return kMailRmv;
    return kMailLan;
}

bool HeaderAccepted(const std::uint8_t* h) {
    // Accepted either when the file starts with "MVYX.EMI", or when it starts with length byte 15
    // followed by "MVYX.EM".
    return std::memcmp(h, "MVYX.EMI", 8) == 0 || (h[0] == 15 && std::memcmp(h + 1, "MVYX.EM", 7) == 0);
}

std::filesystem::path ConfigFile(std::string_view dir, int copy) {
    // Copy 0 is MVYX.EMI, and any other value is MVYX.EMY.
    return HostPath(std::string(wmNormalizeDir(dir)) + (copy == 0 ? "MVYX.EMI" : "MVYX.EMY"));
}

// The stored form keeps the coding type one lower and the coding string through the XOR table.
void StoredToMemory(std::uint8_t* record) {
    // The toggle runs first, then the coding type goes up by one. A stored 0 becomes 1 in memory.
    ToggleCodingString(record);
    common::RecordWriter w(std::span<std::uint8_t>(record, kEmiRecordSize));
    w.U16(kCodingTypeOffset, static_cast<std::uint16_t>(common::RecordView(std::span<const std::uint8_t>(record, kEmiRecordSize)).U16(kCodingTypeOffset) + 1));
}

struct Loaded {
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> table;
    std::uint8_t mailType = kMailLan;
};

int ReadFileOf(std::string_view dir, Loaded& out) {
    auto bytes = common::ReadFileBytes(ConfigFile(dir, 0));
    // The backup is tried only when the main file cannot be read, not when its content is
    // rejected.
    if (!bytes) bytes = common::ReadFileBytes(ConfigFile(dir, 1));
    // 2 covers a missing file, a short file and an unrecognised header.
    if (!bytes || bytes->size() < kEmiHeaderSize + kEmiRecordSize || !HeaderAccepted(bytes->data())) return 2;
    out.mailType = TypeFromHeader(bytes->data());
    out.record.assign(bytes->begin() + kEmiHeaderSize, bytes->begin() + kEmiHeaderSize + kEmiRecordSize);
    StoredToMemory(out.record.data());
    out.table.clear();
    if (bytes->size() >= kEmiEntriesOffset) {
        std::size_t count = common::RecordView(*bytes).U16(kEmiCountOffset);
        // The count is limited to kMaxRightsEntries and to the whole entries present. If the file
        // claims 10 but holds 4, 4 are taken.
        if (count > kMaxRightsEntries) count = kMaxRightsEntries;
        const std::size_t avail = (bytes->size() - kEmiEntriesOffset) / kRightsEntrySize;
        if (count > avail) count = avail;
        out.table.assign(bytes->begin() + kEmiEntriesOffset,
                         bytes->begin() + static_cast<std::ptrdiff_t>(kEmiEntriesOffset + count * kRightsEntrySize));
    }
    return 0;
}

std::uint16_t RightsFor(const std::uint8_t* record, const std::uint8_t* table, std::uint16_t count, std::uint32_t user,
                        bool supervisor) {
    // A supervisor always gets 0x0001, whatever the table says.
    if (supervisor) return 0x0001;
    for (std::uint16_t i = 0; i < count && i < kMaxRightsEntries; ++i) {
        const common::RecordView e(std::span<const std::uint8_t>(table + i * kRightsEntrySize, kRightsEntrySize));
        // The first entry with the user's id wins.
        if (e.U32(0) == user) return e.U16(4);
    }
    // With no matching entry, the record's default rights at offset 13861 apply.
    return common::RecordView(std::span<const std::uint8_t>(record, kEmiRecordSize)).U16(13861);
}

}  // namespace

void ToggleCodingString(std::uint8_t* record) {
    // The length byte is capped at 8, the size of the XOR table.
    const std::uint8_t len = record[kCodingStringOffset] > 8 ? 8 : record[kCodingStringOffset];
    for (std::uint8_t i = 0; i < len; ++i) record[kCodingStringOffset + 1 + i] ^= kCodingStringXor[i];
}

std::array<std::uint8_t, kEmiHeaderSize> EMIHeaderFor(std::uint8_t mailType) {
    std::array<std::uint8_t, kEmiHeaderSize> h{};
    std::memcpy(h.data(), "MVYX.EMI 2.00", 13);
    std::memcpy(h.data() + 13, TypeName(mailType), 3);
    return h;
}

int wmLoadConfiguration(std::uint8_t** table, std::uint16_t* count) {
    // Outputs are cleared first, so any failure leaves a null table and a count of 0.
    if (table) *table = nullptr;
    if (count) *count = 0;
    Loaded loaded;
    const int r = ReadFileOf(wmGetLaunchDir(), loaded);
    if (r != 0) return r;
    auto& s = Session();
    {
        std::lock_guard lock(s.mu);
        // The session buffer is longer than the record, and its zero tail receives the rights from
        // wmSetEntryTable. Loading also points emiPointer back at this buffer.
        s.record.assign(kEmiSessionSize, 0);
        std::memcpy(s.record.data(), loaded.record.data(), kEmiRecordSize);
        s.emiPointer = s.record.data();
        s.mailType = loaded.mailType;
    }
    // The default mode of set B follows the office's message coding type.
    SetDefaultFileCodingB(static_cast<std::uint8_t>(
        common::RecordView(loaded.record).U16(kCodingTypeOffset) & 0xFF));
    if (table && !loaded.table.empty()) {
        void* block = nullptr;
        wmGetMem(&block, static_cast<std::uint32_t>(loaded.table.size()));
        // 5 is returned after the session has already been updated.
        if (!block) return 5;
        std::memcpy(block, loaded.table.data(), loaded.table.size());
        *table = static_cast<std::uint8_t*>(block);
        if (count) *count = static_cast<std::uint16_t>(loaded.table.size() / kRightsEntrySize);
    }
    return 0;
}

void wmSetEntryTable(const std::uint8_t* table, std::uint16_t count) {
    const bool supervisor = wmIsSupervisor();
    auto& s = Session();
    std::lock_guard lock(s.mu);
    // Nothing happens before a record is loaded or pointed to.
    if (!s.emiPointer) return;
    const std::uint16_t rights = RightsFor(s.emiPointer, table, table ? count : 0, s.userId, supervisor);
    // The rights go into a 32-bit field right after the record.
    common::RecordWriter(std::span<std::uint8_t>(s.emiPointer, kEmiSessionSize)).U32(kEmiRecordSize, rights);
}

int wmRefreshEMI() {
    Loaded loaded;
    const int r = ReadFileOf(wmGetLaunchDir(), loaded);
    if (r != 0) return r;
    auto& s = Session();
    std::lock_guard lock(s.mu);
    // The buffer is reset only when its size is wrong, so rights written earlier survive a
    // refresh. An emiPointer that points elsewhere is kept and is not refreshed.
    if (s.record.size() != kEmiSessionSize) s.record.assign(kEmiSessionSize, 0);
    std::memcpy(s.record.data(), loaded.record.data(), kEmiRecordSize);
    if (!s.emiPointer) s.emiPointer = s.record.data();
    return 0;
}

std::uint8_t* wmGetEMIPointer() {
    std::lock_guard lock(Session().mu);
    return Session().emiPointer;
}

void wmSetEMIPointer(std::uint8_t* record) {
    std::lock_guard lock(Session().mu);
    Session().emiPointer = record;
}

// Null until a configuration has been loaded.
std::uint8_t* LoadedEMIRecord() {
    std::lock_guard lock(Session().mu);
    return Session().record.empty() ? nullptr : Session().record.data();
}

// `record` must hold kEmiRecordSize bytes and receives the in-memory form.
int ReadEMIConfigurationCore(std::string_view dir, std::uint8_t* record, std::vector<std::uint8_t>& table) {
    Loaded loaded;
    const int r = ReadFileOf(dir, loaded);
    if (r != 0) return r;
    std::memcpy(record, loaded.record.data(), kEmiRecordSize);
    table = std::move(loaded.table);
    return 0;
}

void SetConfigWriteHook(ConfigWriteHook hook) {
    std::lock_guard lock(gHookMu);
    gHook = std::move(hook);
}

std::filesystem::path StageEMIConfigurationCore(const std::uint8_t* record, const std::uint8_t* table,
                                                std::uint16_t count, int copy) {
    // An empty path is the failure result for every step that follows.
    if (!record || count > kMaxRightsEntries) return {};
    const auto target = ConfigFile(wmGetLaunchDir(), copy);
    {
        ConfigWriteHook hook;
        {
            std::lock_guard lock(gHookMu);
            // The hook is copied so it runs without gHookMu held; a hook that returns false stops
            // the write.
            hook = gHook;
        }
        if (hook && !hook(target)) return {};
    }
    std::vector<std::uint8_t> bytes(kEmiEntriesOffset + static_cast<std::size_t>(count) * kRightsEntrySize, 0);
    // The header of an existing file is kept; a new file gets the session's type.
    const auto old = common::ReadFileBytes(target);
    // An existing accepted header is kept as it is.
    if (old && old->size() >= kEmiHeaderSize && HeaderAccepted(old->data())) {
        std::memcpy(bytes.data(), old->data(), kEmiHeaderSize);
    } else {
        const auto header = EMIHeaderFor(wmGetMailType());
        std::memcpy(bytes.data(), header.data(), header.size());
    }
    std::memcpy(bytes.data() + kEmiHeaderSize, record, kEmiRecordSize);
    common::RecordWriter(bytes).U16(kEmiCountOffset, count);
    if (count && table) std::memcpy(bytes.data() + kEmiEntriesOffset, table, count * kRightsEntrySize);
    std::filesystem::path staged = target;
    staged += ".$$$";
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    int err = 0;
    // fsync comes before close, so the data is on disk before the rename in
    // CommitEMIConfigurationCore.
    const bool ok = WriteFully(fd, bytes.data(), bytes.size(), err) == bytes.size() && ::fsync(fd) == 0;
    // Any failed write, sync or close removes the staged file.
    if (::close(fd) != 0 || !ok) {
        ::unlink(staged.c_str());
        return {};
    }
    return staged;
}

bool CommitEMIConfigurationCore(const std::filesystem::path& staged, int copy) {
    if (staged.empty()) return false;
    const auto target = ConfigFile(wmGetLaunchDir(), copy);
    // The rename replaces the target; when it fails, the staged file is removed.
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        ::unlink(staged.c_str());
        return false;
    }
    return true;
}

void DiscardEMIConfigurationCore(const std::filesystem::path& staged) {
    if (!staged.empty()) ::unlink(staged.c_str());
}

// A failed stage gives an empty path, which Commit turns into false.
bool WriteEMIConfigurationCore(const std::uint8_t* record, const std::uint8_t* table, std::uint16_t count, int copy) {
    return CommitEMIConfigurationCore(StageEMIConfigurationCore(record, table, count, copy), copy);
}

}  // namespace wmcore
