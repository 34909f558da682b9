/*
 * Reads and writes the files kept for each counterpart office in the gateway system directory,
 * building defaults when a file is missing. Records are fixed-size byte arrays addressed by offset
 * constants through RecordView and RecordWriter. The session's EMI record supplies this office's
 * name and full name. GetPostOfficeInfo reads the counterpart, office and your records in that
 * order, each step updating connectionType, so a missing later file is defaulted from the type
 * found earlier. Every public entry except RenameOfficeInGatewayFiles first requires a session and
 * a valid office name.
 */
#include "adminlib/counterpart_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_session.h"
#include "adminlib/core_binding.h"
#include "adminlib/office_lists.h"
#include "adminlib/tcpip_config.h"
#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "store/file_helpers.h"

namespace adminlib {
namespace {

// These are offsets in the session's EMI record and byte counts copied from it. The 9 bytes cover
// a string[8] together with its length byte.
constexpr std::size_t kEmiOfficeName = 1024, kEmiFullName = 1337, kNameField = 9, kFullNameField = 61;
constexpr int kErrNoMemory = 5, kErrSaveInfo = 618;

// Returns an empty span when there is no session record, and callers then skip copying from it.
std::span<const std::uint8_t> SessionRecord() {
    const std::uint8_t* rec = GetEMIRecord();
    return rec ? std::span<const std::uint8_t>(rec, kEmiRecordSize) : std::span<const std::uint8_t>();
}

// The own office's full name (raw CP852 field) into a connection record.
void PutOwnFullName(OfficeConnRecord& r) {
    const auto rec = SessionRecord();
    // The bytes are copied raw, with no code-page conversion. Without a session record the field
    // keeps what it held.
    if (!rec.empty()) std::memcpy(r.data() + conn::kFullName, rec.data() + kEmiFullName, kFullNameField);
}

std::string SystemPath(std::string_view name, std::string_view ext) {
    return GetOfficeSystemDir() + std::string(name) + std::string(ext);
}

bool WriteSystemFile(std::string_view name, std::string_view ext, std::span<const std::uint8_t> bytes) {
    const std::string system = GetOfficeSystemDir();
    if (system.empty()) return false;
    // WriteFileAtomic's result is negated, so its zero result counts as success. Without a system
    // directory nothing is written.
    return !common::WriteFileAtomic(wmcore::HostPath(SystemPath(name, ext)), bytes);
}

int WriteOfficeIdRecord(std::string_view name, const OfficeRecord& record) {
    OfficeRecord out = record;
    // The file's base name is written into the record's name field, so each record saved here
    // names the file it is stored in.
    common::RecordWriter(out).ShortStr(office::kOfficeName, 8, name);
    return WriteSystemFile(name, ".GID", out) ? 0 : kErrSaveInfo;
}

std::vector<std::string> FilesOf(std::string_view ext) {
    std::vector<std::string> names;
    const std::string system = GetOfficeSystemDir();
    if (system.empty()) return names;
    std::error_code ec;
    // Both sides go through ShortUpperCase, and the file side is compared from the first dot of
    // its name. So "A.B.GID" compares ".B.GID" and is not listed.
    const std::string want = store::ShortUpperCase(ext);
    for (const auto& entry : std::filesystem::directory_iterator(wmcore::HostPath(system), ec)) {
        if (entry.is_directory(ec)) continue;
        const std::string file = entry.path().filename().string();
        const std::size_t dot = file.find('.');
        if (dot != std::string::npos && store::ShortUpperCase(file.substr(dot)) == want)
            names.push_back(file);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool IsValidOfficeName(std::string_view name) {
    // The limit of 8 counts characters, not bytes; the empty name is refused.
    if (name.empty() || common::CharCount(name) > 8) return false;
    return name.find_first_of("\\/:*?.\"<>| ") == std::string_view::npos && name != "..";
}

OfficeConnRecord EmptyCounterpartRecord() {
    OfficeConnRecord r{};
    common::RecordWriter w(r);
    // Both time matrices are filled with 1, the state the header calls "both time restrictions
    // allowed".
    w.Fill(conn::kInTimes, conn::kTimesSize, 1);
    w.Fill(conn::kOutTimes, conn::kTimesSize, 1);
    return r;
}

OfficeConnRecord DefaultYourRecord(int connectionType) {
    OfficeConnRecord r = EmptyCounterpartRecord();
    common::RecordWriter w(r);
    w.ShortStr(conn::kVersion, 4, "2.00");
    if (const auto rec = SessionRecord(); !rec.empty()) {
        std::memcpy(r.data() + conn::kOfficeName, rec.data() + kEmiOfficeName, kNameField);
        PutOwnFullName(r);
    }
    w.U16(conn::kConnectionType, static_cast<std::uint16_t>(connectionType));
    TcpRecord tcpRecord;
    // For ctRetra, or when the TCP/IP configuration can't be read, the record ends here with
    // version, own name, full name and type. Its phones, limits and addresses stay zero.
    if (connectionType == ctRetra || GetTCPIPConfig(tcpRecord) != 0) return r;
    // Phone numbers 1 to 8 come from the core's two text sets, each going into a string[40].
    for (int k = 1; k <= 8; ++k) {
        w.ShortStr(conn::Phone(k), 40, GetCoreText(static_cast<std::uint8_t>(k)));
        w.ShortStr(conn::Phone2(k), 40, GetCoreText2(static_cast<std::uint8_t>(k)));
    }
    ConnectionBlock b;
    // The type's effective connection block supplies times, flags, size limits and waiting values.
    EffectiveBlock(connectionType, b, &tcpRecord);
    const common::RecordView v(b);
    std::memcpy(r.data() + conn::kInTimes, b.data() + block::kInTimes, kTimeMatrixSize);
    std::memcpy(r.data() + conn::kOutTimes, b.data() + block::kOutTimes, kTimeMatrixSize);
    w.U16(conn::kFlags, v.U16(block::kFlags));
    w.I32(conn::kMaxOutSize, v.I32(block::kMaxOutSize));
    w.I32(conn::kMaxInSize, v.I32(block::kMaxInSize));
    w.I16(conn::kMinMessages, v.I16(block::kMinMessages));
    w.I16(conn::kWaitStandard, v.I16(block::kWaitStandard));
    w.I16(conn::kWaitLow, v.I16(block::kWaitLow));
    // The first address and port come from the TCP record's first entries. The 49 and 17 bytes are
    // a string[48] and a string[16] with their length bytes.
    std::memcpy(r.data() + conn::Address(1), tcpRecord.data() + tcp::Address(1), 49);
    std::memcpy(r.data() + conn::PortOf(1), tcpRecord.data() + tcp::Port(1), 17);
    return r;
}

OfficeRecord DefaultOfficeRecord(int connectionType) {
    OfficeRecord r{};
    common::RecordWriter w(r);
    w.U16(office::kConnectionType, static_cast<std::uint16_t>(connectionType));
    ConnectionBlock b;
    EffectiveBlock(connectionType, b);
    // The block's export list is used when its length byte is 1 to 8. Otherwise this office's own
    // name becomes the export list.
    if (b[block::kExportList] != 0 && b[block::kExportList] <= 8) {
        std::memcpy(r.data() + office::kExportList, b.data() + block::kExportList, kNameField);
    } else if (const auto rec = SessionRecord(); !rec.empty()) {
        std::memcpy(r.data() + office::kExportList, rec.data() + kEmiOfficeName, kNameField);
    }
    return r;
}

int GetPostOfficeInfo(std::string_view name, OfficeConnRecord& counterpart, OfficeConnRecord& your,
                      OfficeRecord& officeRecord, std::uint16_t& connectionType) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    try {
        const std::string n(name);
        if (auto gin = ReadOfficeRecord(n + ".GIN")) {
            std::copy_n(gin->begin(), kOfficeConnRecordSize, counterpart.begin());
            connectionType = common::RecordView(counterpart).U16(conn::kConnectionType);
        } else {
            counterpart = EmptyCounterpartRecord();
        }
        // The office record's type overrides the one from .GIN. When .GID is missing, a default is
        // built from the type found so far; for example, .GIN of type 3 with no .GID gives a
        // default office record of type 3.
        if (auto gid = ReadOfficeIdRecord(n)) {
            std::copy_n(gid->begin(), kOfficeRecordSize, officeRecord.begin());
            connectionType = common::RecordView(officeRecord).U16(office::kConnectionType);
        } else {
            officeRecord = DefaultOfficeRecord(connectionType);
        }
        // When .GOU exists, its own type becomes the final type.
        if (auto gou = ReadOfficeRecord(n + ".GOU")) {
            std::copy_n(gou->begin(), kOfficeConnRecordSize, your.begin());
            connectionType = common::RecordView(your).U16(conn::kConnectionType);
        } else {
            your = DefaultYourRecord(connectionType);
        }
        common::RecordWriter(your).U16(conn::kConnectionType, connectionType);
    } catch (...) {
        return kErrNoMemory;
    }
    return 0;
}

int SavePostOfficeInfo(std::string_view name, const OfficeConnRecord& your,
                       const OfficeRecord& officeRecord) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    OfficeConnRecord out = your;
    // The own full name is stamped over whatever the caller's record carried.
    PutOwnFullName(out);
    // When the .GOU write fails, .GID is not written.
    if (WriteOfficeConnRecord(name, out) != 0) return kErrSaveInfo;
    return WriteOfficeIdRecord(name, officeRecord);
}

int GetPostOfficePassword(std::string_view name, std::string& counterpartPassword,
                          std::string& yourPassword) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    // The outputs are cleared before the name check, so even a 614 returns empty passwords.
    counterpartPassword.clear();
    yourPassword.clear();
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    bool failed = false;
    auto readOne = [&](const char* ext, std::string& out) {
        const std::string file = std::string(name) + ext;
        if (!store::ShortFileExists(GetOfficeSystemDir() + file)) return;
        if (!ReadOfficePasswordFile(file, out)) {
            out.clear();
            failed = true;
        }
    };
    // Both files are tried even when the first one fails, and 617 reports a failure of either.
    readOne(".HEO", counterpartPassword);
    readOne(".HEN", yourPassword);
    return failed ? kErrReadGPassword : 0;
}

int SavePostOfficePassword(std::string_view name, std::string_view counterpartPassword,
                           std::string_view yourPassword) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    // Both writes run before the result is judged, so a failure of the first does not skip the
    // second.
    const bool a = WriteOfficePasswordFile(std::string(name) + ".HEO", counterpartPassword);
    const bool b = WriteOfficePasswordFile(std::string(name) + ".HEN", yourPassword);
    return a && b ? 0 : kErrSaveGPassword;
}

int GetPostOfficeRestrUserList(std::string_view name, std::vector<RestrictedUser>& users,
                               bool& defaultAllowed) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    users.clear();
    defaultAllowed = true;
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    std::vector<AccountEntry> local;
    if (const int r = GetLocalUserList(local); r != 0) return r;
    for (const auto& u : local) users.push_back({u.userId, u.name, u.fullName, true});
    const auto table = ReadOfficeEntries(name);
    // A missing table, or one shorter than one entry, leaves every user allowed and returns 0.
    if (!table || table->size() < kOfficeEntrySize) return 0;
    const common::RecordView v(*table);
    // Entry 0 is the header: a U32 of 1 means allowed by default, and any other value means
    // denied.
    defaultAllowed = v.U32(0) == 1;
    for (auto& u : users) u.allowed = defaultAllowed;
    // Each later entry holds a user id as a U32 and an allowed byte at offset 4. The id is turned
    // into text with IntToHex8 and matched against each user's id after ShortUpperCase. A trailing
    // partial entry is ignored.
    for (std::size_t off = kOfficeEntrySize; off + kOfficeEntrySize <= table->size();
         off += kOfficeEntrySize) {
        const std::string id = IntToHex8(v.U32(off));
        for (auto& u : users)
            if (store::ShortUpperCase(u.userId) == id) u.allowed = v.U8(off + 4) != 0;
    }
    // The supervisor is allowed whatever the table says.
    for (auto& u : users)
        if (u.userId == SupervisorId()) u.allowed = true;
    return 0;
}

int SavePostOfficeRestrUserList(std::string_view name, const std::vector<RestrictedUser>& users,
                                bool defaultAllowed) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    try {
        // The table is zero-filled and holds one header entry plus one entry per user; for
        // example, 3 users give 4 entries.
        Bytes table((users.size() + 1) * kOfficeEntrySize, 0);
        common::RecordWriter w(table);
        w.U32(0, defaultAllowed ? 1 : 0);
        for (std::size_t i = 0; i < users.size(); ++i) {
            w.U32((i + 1) * kOfficeEntrySize, HexStrToInt(users[i].userId));
            w.U8((i + 1) * kOfficeEntrySize + 4, users[i].allowed ? 1 : 0);
        }
        return WriteSystemFile(name, ".GUS", table) ? 0 : kErrSaveInfo;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

int DeletePostOffice(std::string_view name) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    if (!IsValidOfficeName(name)) return kErrInvalidOfficeName;
    const std::string system = GetOfficeSystemDir();
    if (system.empty()) return kErrDeletePostOffice;
    return store::DeleteFilesByMask(system + std::string(name) + ".*") ? kErrDeletePostOffice : 0;
}

int RenameOfficeInGatewayFiles(std::string_view oldName) {
    const auto rec = SessionRecord();
    // With no session record nothing is changed. Otherwise the new name is this office's current
    // name from that record.
    if (rec.empty()) return 0;
    const common::RecordView ev(rec);
    const std::string newName = ev.ShortStr(kEmiOfficeName, 8);
    // Every .GOU file gets the current full name, and write failures are ignored.
    for (const std::string& file : FilesOf(".GOU")) {
        auto record = ReadOfficeRecord(file);
        if (!record) continue;
        OfficeConnRecord r{};
        std::copy_n(record->begin(), kOfficeConnRecordSize, r.begin());
        PutOwnFullName(r);
        (void)WriteOfficeConnRecord(file.substr(0, file.find('.')), r);
    }
    for (const std::string& file : FilesOf(".GID")) {
        const std::string base = file.substr(0, file.find('.'));
        auto record = ReadOfficeIdRecord(base);
        if (!record) continue;
        OfficeRecord r{};
        std::copy_n(record->begin(), kOfficeRecordSize, r.begin());
        // Only office records exporting the old name take the new one. Every readable .GID is
        // rewritten all the same, which also sets its name field to its file's base name.
        if (common::RecordView(r).ShortStr(office::kExportList, 8) == oldName)
            std::memcpy(r.data() + office::kExportList, rec.data() + kEmiOfficeName, kNameField);
        (void)WriteOfficeIdRecord(base, r);
    }
    const std::string system = GetOfficeSystemDir();
    // The export list file is renamed only when both names are valid and no file with the new name
    // exists, so an existing file is not overwritten. Rename errors are ignored.
    if (!system.empty() && IsValidOfficeName(oldName) && IsValidOfficeName(newName) &&
        !store::ShortFileExists(system + newName + ".SEE")) {
        std::error_code ec;
        std::filesystem::rename(wmcore::HostPath(system + std::string(oldName) + ".SEE"),
                                wmcore::HostPath(system + newName + ".SEE"), ec);
    }
    // Every export list file gets the same current date.
    const std::uint32_t now = GetFileDateNow();
    for (const std::string& file : FilesOf(".SEE")) (void)store::SetFileDateByName(system + file, now);
    return 0;
}

}  // namespace adminlib
