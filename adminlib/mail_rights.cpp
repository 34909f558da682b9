/*
 * Keeps two rights tables. The user table is stored behind the configuration record and is read
 * and rewritten whole through the core's configuration calls. The post-box table in MVYX.PSC is
 * read and written whole by ReadPsc and WritePsc. Each public call first needs a session, turns
 * IDs into 32-bit numbers with UserNumber or PostBoxNumber, and looks the entry up with Find.
 * Lookups fall back to a default word from the session's EMI record. Stores read the table, change
 * it in memory and write it back entirely.
 */
#include "adminlib/mail_rights.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_session.h"
#include "adminlib/core_binding.h"
#include "adminlib/field_scrambler.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/paths.h"

namespace adminlib {
namespace {

constexpr std::size_t kCodingType = 10225;
constexpr char kPscVersion[] = "2.00";

struct Entry {
    std::uint32_t number;
    std::uint16_t rights;
};

// The result is 0 when the session has no EMI record, so the default rights then read as 0.
std::uint16_t SessionWord(std::size_t offset) {
    const std::uint8_t* rec = GetEMIRecord();
    return rec ? common::RecordView(std::span<const std::uint8_t>(rec, kEmiRecordSize)).U16(offset) : 0;
}

bool IsSupervisor(std::string_view userId) {
    return userId == SupervisorId();
}

// Only whole 6-byte entries count: a 32-bit number followed by a rights word. A 14-byte table
// gives 2 entries, and its last 2 bytes are dropped.
std::vector<Entry> ToEntries(const Bytes& table) {
    std::vector<Entry> out;
    const common::RecordView v(table);
    for (std::size_t off = 0; off + kRightsEntrySize <= table.size(); off += kRightsEntrySize)
        out.push_back({v.U32(off), v.U16(off + 4)});
    return out;
}

Bytes ToTable(const std::vector<Entry>& entries) {
    Bytes table(entries.size() * kRightsEntrySize);
    common::RecordWriter w(table);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        w.U32(i * kRightsEntrySize, entries[i].number);
        w.U16(i * kRightsEntrySize + 4, entries[i].rights);
    }
    return table;
}

int ReadRightsTable(std::vector<Entry>& entries) {
    Bytes record, table;
    // The empty directory selects the configuration directory; any read failure maps to 2.
    if (!ReadEMIConfigurationCore("", record, table)) return kErrReadConfiguration;
    entries = ToEntries(table);
    return 0;
}

// The record is read again and written with the new table, main file first, then the second copy.
int WriteRightsTable(const std::vector<Entry>& entries) {
    Bytes record, old;
    if (!ReadEMIConfigurationCore("", record, old)) return kErrReadConfiguration;
    // Before writing, the record's coding string is toggled and the word at kCodingType is lowered
    // by one as a 16-bit value, so 0 wraps to 65535.
    wmcore::ToggleCodingString(record.data());
    common::RecordWriter(record).U16(
        kCodingType, static_cast<std::uint16_t>(common::RecordView(record).U16(kCodingType) - 1));
    const Bytes table = ToTable(entries);
    // A failure of the main copy returns 150 before the second copy is tried. A failure of the
    // second copy (151) leaves the main copy already holding the new table.
    if (!WriteEMIConfigurationCore(record.data(), table, 0)) return 150;
    if (!WriteEMIConfigurationCore(record.data(), table, 1)) return 151;
    return 0;
}

// The first character is replaced by '0' whatever it is: "P000001A" is read as 0000001A, that is
// 26.
std::uint32_t PostBoxNumber(std::string_view id) {
    std::string s(id);
    if (!s.empty()) s[0] = '0';
    return HexStrToInt(s);
}

std::string PscPath() {
    return GetLaunchDir() + kPostBoxRightsFile;
}

// A missing file is an empty table; a damaged one gives 612 and an empty table.
int ReadPsc(std::vector<Entry>& entries) {
    entries.clear();
    const auto path = wmcore::HostPath(PscPath());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    const auto bytes = common::ReadFileBytes(path);
    // The file holds "2.00" as a short string in bytes 0 to 4, the count at offset 5 and the
    // entries from offset 7. A count of 3 needs exactly 7 + 18 = 25 bytes, and any other size
    // gives 612.
    if (!bytes || bytes->size() < kPscHeaderSize) return kErrReadPostBoxRights;
    const common::RecordView v(*bytes);
    const std::size_t count = v.U16(5);
    if (v.ShortStr(0, 4, common::CodePage::kRaw) != kPscVersion ||
        bytes->size() != kPscHeaderSize + count * kPscEntrySize)
        return kErrReadPostBoxRights;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t e[kPscEntrySize];
        std::memcpy(e, bytes->data() + kPscHeaderSize + i * kPscEntrySize, kPscEntrySize);
        // Each entry is unscrambled on a copy, so the bytes as read stay unchanged.
        UnscramblePscEntry(e);
        const common::RecordView ev(std::span<const std::uint8_t>(e, kPscEntrySize));
        entries.push_back({ev.U32(0), ev.U16(4)});
    }
    return 0;
}

int WritePsc(const std::vector<Entry>& entries) {
    // The count is a 16-bit word, so a longer table is refused with 613 and nothing is written.
    if (entries.size() > 0xFFFF) return kErrWritePostBoxRights;
    Bytes bytes(kPscHeaderSize + entries.size() * kPscEntrySize, 0);
    common::RecordWriter w(bytes);
    w.ShortStr(0, 4, kPscVersion, common::CodePage::kRaw);
    w.U16(5, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = bytes.data() + kPscHeaderSize + i * kPscEntrySize;
        common::RecordWriter ew(std::span<std::uint8_t>(e, kPscEntrySize));
        ew.U32(0, entries[i].number);
        ew.U16(4, entries[i].rights);
        // Each entry is scrambled after both of its fields are written, one entry at a time, as
        // ReadPsc undoes it.
        ScramblePscEntry(e);
    }
    return common::WriteFileAtomic(wmcore::HostPath(PscPath()), std::span<const std::uint8_t>(bytes))
               ? kErrWritePostBoxRights
               : 0;
}

// When numbers repeat, the first entry with the number wins.
const Entry* Find(const std::vector<Entry>& entries, std::uint32_t number) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.number == number; });
    return it == entries.end() ? nullptr : &*it;
}

}  // namespace

// Only a leading "S" or "s" becomes "0": "S00000FF" is read as 255, while any other prefix goes to
// HexStrToInt unchanged.
std::uint32_t UserNumber(std::string_view userId) {
    std::string s(userId);
    if (!s.empty() && (s[0] == 'S' || s[0] == 's')) s[0] = '0';
    return HexStrToInt(s);
}

void ScramblePscEntry(std::uint8_t* entry) {
    // The 6 entry bytes are wrapped as a length-prefixed field of length 6 so the field scrambler
    // can work on them. They are then copied back without the length byte.
    std::uint8_t field[1 + kPscEntrySize] = {static_cast<std::uint8_t>(kPscEntrySize)};
    std::memcpy(field + 1, entry, kPscEntrySize);
    ScrambleField(field);
    std::memcpy(entry, field + 1, kPscEntrySize);
}

void UnscramblePscEntry(std::uint8_t* entry) {
    std::uint8_t field[1 + kPscEntrySize] = {static_cast<std::uint8_t>(kPscEntrySize)};
    std::memcpy(field + 1, entry, kPscEntrySize);
    UnscrambleField(field);
    std::memcpy(entry, field + 1, kPscEntrySize);
}

int LookUpUserMailRights(std::string_view userId, std::uint16_t& rights) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    // The supervisor gets 1 without the table being read, so no stored entry can change it.
    if (IsSupervisor(userId)) {
        rights = 1;
        return 0;
    }
    std::vector<Entry> entries;
    if (const int r = ReadRightsTable(entries); r != 0) return r;
    const Entry* e = Find(entries, UserNumber(userId));
    rights = e ? e->rights : SessionWord(kDefaultRightsOffset);
    return 0;
}

int StoreUserMailRights(std::string_view userId, std::uint16_t rights) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    std::vector<Entry> entries;
    if (const int r = ReadRightsTable(entries); r != 0) return r;
    const std::uint32_t number = UserNumber(userId);
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.number == number; });
    // An existing entry is updated, even to 0, and stays in the table. A new entry is only added
    // for nonzero rights, and a user without an entry given 0 causes no write.
    if (it != entries.end())
        it->rights = rights;
    else if (rights == 0)
        return 0;
    else
        entries.push_back({number, rights});
    return WriteRightsTable(entries);
}

int FillUserListMailRights(RightsList& list) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    const std::uint16_t def = SessionWord(kDefaultRightsOffset);
    // Defaults are set first, so they remain when the table cannot be read; the error code is
    // still returned.
    for (auto& item : list) item.rights = IsSupervisor(item.userId) ? 1 : def;
    std::vector<Entry> entries;
    if (const int r = ReadRightsTable(entries); r != 0) return r;
    // With an empty table every item keeps the default. Otherwise a user without an entry gets 0,
    // not the default.
    if (entries.empty()) return 0;
    for (auto& item : list) {
        if (IsSupervisor(item.userId)) continue;
        const Entry* e = Find(entries, UserNumber(item.userId));
        item.rights = e ? e->rights : 0;
    }
    return 0;
}

int StoreUserListMailRights(const RightsList& list) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    std::vector<Entry> entries;
    entries.reserve(list.size());
    // Entries follow the list order; a repeated user gives repeated entries, and lookups use the
    // first one.
    for (const auto& item : list) entries.push_back({UserNumber(item.userId), item.rights});
    return WriteRightsTable(entries);
}

int LookUpPostBoxMailRights(std::string_view postBoxId, std::uint16_t& rights) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    std::vector<Entry> entries;
    // A damaged file still yields rights: the entries are empty, so the default is given and 612
    // is returned with it.
    const int r = ReadPsc(entries);
    const Entry* e = Find(entries, PostBoxNumber(postBoxId));
    rights = e ? e->rights : SessionWord(kDefaultPostBoxRightsOffset);
    return r;
}

int StorePostBoxMailRights(std::string_view postBoxId, std::uint16_t rights) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    std::vector<Entry> entries;
    // A read error stops the store, so a damaged MVYX.PSC is not replaced by a table holding only
    // this entry.
    if (const int r = ReadPsc(entries); r != 0) return r;
    const std::uint32_t number = PostBoxNumber(postBoxId);
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.number == number; });
    // Unlike a user, a post box gets an entry even for rights 0.
    if (it != entries.end())
        it->rights = rights;
    else
        entries.push_back({number, rights});
    return WritePsc(entries);
}

int FillPostBoxListRights(RightsList& list) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    const std::uint16_t def = SessionWord(kDefaultPostBoxRightsOffset);
    for (auto& item : list) item.rights = def;
    std::vector<Entry> entries;
    const int r = ReadPsc(entries);
    // Post boxes without an entry keep the default. On a read error all of them keep it, and the
    // error code is returned.
    for (auto& item : list)
        if (const Entry* e = Find(entries, PostBoxNumber(item.userId))) item.rights = e->rights;
    return r;
}

int StorePostBoxListRights(const RightsList& list) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    std::vector<Entry> entries;
    entries.reserve(list.size());
    // MVYX.PSC is replaced by exactly the list's entries.
    for (const auto& item : list) entries.push_back({PostBoxNumber(item.userId), item.rights});
    return WritePsc(entries);
}

}  // namespace adminlib
