/*
 * Reads the kind of an office's EMI configuration and the MVYX.E3I or MVYX.E3Y block, hands out
 * the session's EMI record and rights, and saves an EMI record into an office directory. File
 * reads go through RecordFile, and each read is followed by TakeIOResult so that no pending I/O
 * result carries over into the next call. A save stages the new main file, rotates the backups,
 * commits, and then writes the second copy. SaveGuard switches the office directory back, discards
 * an uncommitted stage and restores the caller's record on an early return or an exception.
 */
#include "store/office_config.h"

#include <array>
#include <cstring>

#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "store/debug_log.h"
#include "store/emi_record.h"
#include "store/errors.h"
#include "store/file_helpers.h"
#include "store/io_state.h"
#include "store/path_helpers.h"
#include "store/record_file.h"

namespace store {
namespace {

constexpr int kE3IMissing = 405, kE3INotOpen = 406, kE3IShort = 407, kE3IForeign = 408;

// Reads `n` bytes; the count read, -1 on an I/O error. The pending result is logged with `tag`.
int ReadLogged(RecordFile& f, std::uint8_t* buf, std::uint32_t n, const char* tag) {
    std::uint32_t done = 0;
    WinBlockRead(f, buf, n, &done);
    LogIOError(tag);
    // The result is taken even after success. Only an error gives -1, so a short read comes back
    // as a smaller count.
    return TakeIOResult() != 0 ? -1 : static_cast<int>(done);
}

int ReadOneE3I(const std::string& path, std::vector<std::uint8_t>& block) {
    if (!ShortFileExists(path)) return kE3IMissing;
    RecordFile f(path);
    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(f, 1);
    if (TakeIOResult() != 0) return kE3INotOpen;
    std::array<std::uint8_t, 20> head{};
    std::uint32_t done = 0;
    WinBlockRead(f, head.data(), 20, &done);
    TakeIOResult();
    if (done < 20) return kE3IShort;
    const std::string expected = "MVYX.EMX3.00" + MailTypeName(wmcore::wmGetMailType());
    // The length byte and as many characters as it names must match "MVYX.EMX3.00" + type.
    std::array<std::uint8_t, 20> want{};
    want[0] = static_cast<std::uint8_t>(expected.size());
    std::memcpy(want.data() + 1, expected.data(), expected.size());
    // Compares the header's own length byte plus one, capped at 20. With type "NET" the expected
    // text has 15 characters, so a header whose length byte is 15 compares 16 bytes, while a
    // length byte of 0 compares only itself and is refused.
    const std::size_t compare = std::min<std::size_t>(head[0] + 1u, want.size());
    if (std::memcmp(head.data(), want.data(), compare) != 0) return kE3IForeign;
    // The 256-byte block follows the 20-byte header directly.
    block.assign(256, 0);
    WinBlockRead(f, block.data(), 256, &done);
    TakeIOResult();
    if (done < 256) return kE3IShort;
    WinCloseFile(f);
    TakeIOResult();
    return kOk;
}

// Puts back what a save changed in the session's directory and the caller's record.
struct SaveGuard {
    std::span<std::uint8_t> record;
    std::vector<std::uint8_t> snapshot;
    std::string previousDir;
    std::filesystem::path staged;
    bool done = false;
    // The stage is discarded first, then the directory is restored. The caller's record is put
    // back only when the save never reached its commit.
    ~SaveGuard() {
        if (!staged.empty()) wmcore::DiscardEMIConfigurationCore(staged);
        wmcore::wmSetOfficeDir(previousDir);
        if (!done) std::memcpy(record.data(), snapshot.data(), snapshot.size());
    }
};

}  // namespace

std::string MailTypeName(std::uint8_t type) {
    switch (type) {
        case 0: return "NET";
        case 1: return "LAN";
        case 2: return "SM ";
        case 3: return "RM ";
        case 4: return "RMV";
        // An unknown type gives an empty name, so the E3I header expected is then just
        // "MVYX.EMX3.00".
        default: return "";
    }
}

std::span<std::uint8_t> SessionRecord() {
    std::uint8_t* p = wmcore::wmGetEMIPointer();
    // The span is empty when the session has no record, and SessionRights then answers 0.
    return p ? std::span<std::uint8_t>(p, kEmiRecordSize + 4) : std::span<std::uint8_t>();
}

std::uint32_t SessionRights() {
    const auto rec = SessionRecord();
    return rec.empty() ? 0 : common::RecordView(rec).U32(kEmiRightsWordOffset);
}

// Answers 1 when no EMI file is there, the file isn't one or its version is unknown, and 2 when it
// can't be opened or read in full. Version 1.00 answers 0. Version 2.00 answers 3 to 7 for its
// five types and 8 for any other type.
int ReadEMIKind(std::string_view dir) {
    WriteDebugLog("Start JeEMI100");
    const std::string base = AddTrailingBackslash(dir);
    std::string path = base + "MVYX.EMI";
    WriteDebugLog(path);
    // MVYX.EMY is tried only when MVYX.EMI is absent.
    if (!ShortFileExists(path)) {
        path = base + "MVYX.EMY";
        if (!ShortFileExists(path)) {
            WriteDebugLog("Neexistuje");
            return 1;
        }
    }
    RecordFile f(path);
    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(f, 1);
    LogIOError("-1-");
    if (TakeIOResult() != 0) return 2;
    std::uint8_t buf[8];
    int n = ReadLogged(f, buf, 8, "-2-");
    if (n < 8) return 2;
    // Either the eight name bytes themselves or a length byte of 15 followed by their first seven
    // characters opens a valid file.
    if (std::memcmp(buf, "MVYX.EMI", 8) != 0 && !(buf[0] == 15 && std::memcmp(buf + 1, "MVYX.EM", 7) == 0)) return 1;
    n = ReadLogged(f, buf, 5, "-3-");
    if (n < 5) return 2;
    // The first of the five bytes is skipped, and the version text is compared from the second
    // byte.
    if (std::memcmp(buf + 1, "1.00", 4) == 0) return 0;
    if (std::memcmp(buf + 1, "2.00", 4) != 0) return 1;
    n = ReadLogged(f, buf, 3, "-4-");
    if (n < 3) return 2;
    const std::string type(reinterpret_cast<char*>(buf), 3);
    if (type == "NET") return 3;
    if (type == "LAN") return 4;
    if (type == "SM ") return 5;
    if (type == "RM ") return 6;
    if (type == "RMV") return 7;
    return 8;
}

int ReadE3IFile(std::vector<std::uint8_t>& block) {
    block.clear();
    const std::string dir = wmcore::wmGetLaunchDir();
    std::vector<std::uint8_t> got;
    int r = ReadOneE3I(dir + "MVYX.E3I", got);
    // MVYX.E3Y is tried after any failure of MVYX.E3I, and its result is the one answered. block
    // stays empty unless one of the reads succeeded.
    if (r != kOk) r = ReadOneE3I(dir + "MVYX.E3Y", got);
    if (r == kOk) block = std::move(got);
    return r;
}

void ToStoredEMIForm(std::span<std::uint8_t> record) {
    if (record.size() < kEmiRecordSize) return;
    wmcore::ToggleCodingString(record.data());
    // The coding-type word drops by one with 16-bit wrap-around, so 0 becomes 65535.
    common::RecordWriter(record).U16(
        emi::kMessageCodingType, static_cast<std::uint16_t>(common::RecordView(record).U16(emi::kMessageCodingType) - 1));
}

int SaveEMIRecord(std::span<std::uint8_t> record, bool skipReading, bool takeStored, std::string_view dir,
                  int generations) {
    if (record.size() < kEmiRecordSize) return kErrNoMemory;
    try {
        SaveGuard guard{record.first(kEmiRecordSize),
                        std::vector<std::uint8_t>(record.begin(), record.begin() + kEmiRecordSize),
                        wmcore::wmGetLaunchDir()};
        // An empty dir means the directory that was current when the save began.
        const std::string target = dir.empty() ? guard.previousDir : wmcore::wmNormalizeDir(dir);

        // The stored record and its rights entries, unless the caller brings its own. A stored file
        // that cannot be read would leave the new one without every user's rights: nothing is written.
        std::vector<std::uint8_t> stored(kEmiRecordSize), table;
        if (!skipReading && ShortFileExists(target + "MVYX.EMI")) {
            if (wmcore::ReadEMIConfigurationCore(target, stored.data(), table) != 0) return kErrSaveEmi;
            // The caller's record takes the stored one. SaveGuard puts the original back if the
            // save later returns before its commit.
            if (takeStored) std::memcpy(record.data(), stored.data(), kEmiRecordSize);
        }

        // The record in its stored form, built apart from the caller's.
        std::vector<std::uint8_t> out(record.begin(), record.begin() + kEmiRecordSize);
        ToStoredEMIForm(out);
        // Only the stored form gets the version marker now. The caller's record gets it after the
        // commit.
        common::RecordWriter(out).U16(emi::kVersionMarker, emi::kVersion4Marker);

        wmcore::wmSetOfficeDir(target);
        // With skipReading, or with no stored file, the table is empty and the count is 0.
        const auto count = static_cast<std::uint16_t>(table.size() / wmcore::kRightsEntrySize);
        // The new main file is written whole before anything of the old state is touched, and the
        // backups are made before it replaces the old one.
        guard.staged = wmcore::StageEMIConfigurationCore(out.data(), table.data(), count, 0);
        if (guard.staged.empty()) return kErrSaveEmi;
        RotateFileBackups(target, "MVYX.EMI", generations);
        const bool committed = wmcore::CommitEMIConfigurationCore(guard.staged, 0);
        // Cleared whatever the commit answered, so the guard discards only stages of returns made
        // before the commit.
        guard.staged.clear();
        if (!committed) return kErrSaveEmi;
        // The main file is in place: from here the caller's record keeps what was saved.
        common::RecordWriter(record).U16(emi::kVersionMarker, emi::kVersion4Marker);
        guard.done = true;
        // Once committed, a failed second copy answers kErrSaveEmy, while the main file and the
        // caller's marked record stay in place.
        return wmcore::WriteEMIConfigurationCore(out.data(), table.data(), count, 1) ? kOk : kErrSaveEmy;
    } catch (...) {
        // Any exception lands here after the guard has already undone the directory switch and the
        // record.
        return kErrNoMemory;
    }
}

int DoSaveEMIConfiguration(std::span<std::uint8_t> record, bool skipReading, bool takeStored, std::string_view dir) {
    WriteDebugLog("*DoSaveEMIConfiguration start");
    const int result = SaveEMIRecord(record, skipReading, takeStored, dir, kSetupBackupGenerations);
    WriteDebugLog("*DoSaveEMIConfiguration end");
    return result;
}

}  // namespace store
