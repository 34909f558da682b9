/*
 * Builds lists of counterpart offices by scanning the gateway directory for their files, and reads
 * and writes each office's table of which local users may use it. NactiUradyDlePripony does one
 * pass per extension: it adds offices not yet listed at the list's head and only ORs the pass's
 * flag into offices already listed. DoGetADMPOList and DoGetUserPOList run several passes and then
 * FillConnectionTypes. A process-wide Status holds the progress callback and the count of offices
 * found. Each list build resets the count, each counted office raises it, and the count is touched
 * only under its mutex. UserMayUseOffice reads the entry table and DoSetUserPOList writes it: a
 * first entry whose 32-bit value is the default access, then one entry per user holding a 32-bit
 * user number and an access byte.
 */
#include "adminlib/office_lists.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/admin_session.h"
#include "adminlib/core_binding.h"
#include "adminlib/mail_rights.h"
#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "store/file_helpers.h"

namespace adminlib {
namespace {

// These are the same offsets as conn::kFullName and conn::kConnectionType: the full name
// string[60] and the 16-bit connection type.
constexpr std::size_t kConnFullName = 15, kConnType = 76;
// Files of this office are skipped by every scan and never added by one.
constexpr char kRemoteMailOffice[] = "RMVYX";

// Allocated once and never destroyed, so it stays usable even while static objects are being
// destroyed.
struct Status {
    std::mutex mu;
    std::function<void(std::string_view)> callback;
    int found = 0;
};
Status& StatusState() {
    static Status* s = new Status;
    return *s;
}

// The callback is copied under the lock and called outside it. A callback that itself calls
// SetStatusCallback therefore does not deadlock on the non-recursive mutex, and a concurrent
// replacement cannot destroy the function while it runs.
void SendStatus(std::string_view text) {
    std::function<void(std::string_view)> cb;
    {
        std::lock_guard lock(StatusState().mu);
        cb = StatusState().callback;
    }
    if (cb) cb(text);
}

// Makes the Czech words agree with the count: 1 gives "Nalezen 1 úřad...", 2 to 4 give e.g.
// "Nalezeny 3 úřady...", and 5 or more give "Nalezeno 5 úřadů...".
std::string FoundText(int n) {
    const char* verb = n == 1 ? " " : (n <= 4 ? "y " : "o ");
    const char* noun = n == 1 ? " úřad..." : (n <= 4 ? " úřady..." : " úřadů...");
    return std::string("Nalezen") + verb + std::to_string(n) + noun;
}

std::string Upper(std::string_view s) {
    return store::ShortUpperCase(s);
}

// Names in lists are upper case but file names need not be, so both sides are upper-cased before
// comparing.
bool SameName(std::string_view a, std::string_view b) {
    return Upper(a) == Upper(b);
}

// Returns nothing when ReadOfficeRecord yields no record.
std::optional<std::uint16_t> RecordType(std::string_view office, const char* ext) {
    const auto rec = ReadOfficeRecord(std::string(office) + ext);
    if (!rec) return std::nullopt;
    return common::RecordView(*rec).U16(kConnType);
}

bool SystemFileExists(std::string_view office, const char* ext) {
    return store::ShortFileExists(GetOfficeSystemDir() + std::string(office) + ext);
}

// Names of the files "*<extension>" of the gateway directory (not directories), in name order.
std::vector<std::string> FilesWithExtension(std::string_view extension) {
    std::vector<std::string> names;
    const std::string system = GetOfficeSystemDir();
    // A directory that cannot be opened also gives an empty list, because the iterator built with
    // an error code is then empty.
    if (system.empty()) return names;
    std::error_code ec;
    const std::string ext = Upper(extension);
    for (const auto& entry : std::filesystem::directory_iterator(wmcore::HostPath(system), ec)) {
        if (entry.is_directory(ec)) continue;
        const std::string name = entry.path().filename().string();
        // Tests the upper-cased tail of the name, so "abc.gou" matches ".GOU".
        if (name.size() >= ext.size() && Upper(name.substr(name.size() - ext.size())) == ext)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Must run after all passes, because NactiUradyDlePripony adds every office with type 255.
void FillConnectionTypes(SmallPOList& list) {
    SendStatus("Určuji způsoby spojení...");
    for (auto& po : list) {
        po.connectionType = OfficeConnectionType(po.name);
        if (SystemFileExists(po.name, ".SMM")) po.flags |= kHasAddressList;
    }
}

}  // namespace

// Each single type gets its own bit (ctDialUp 1, ctX25 2, ctServer1 4, ctServer2 8, ctTCPIP 16,
// ctRetra 32) and each combined type gets the OR of its parts. For example, 9 (dial-up, X.25 and
// TCP/IP) gives 1 | 2 | 16 = 19, so a mask tests connection kinds rather than exact types.
std::uint16_t Spoj2XSpoj(int connectionType) {
    switch (connectionType) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 8;
        case 4:
            return 32;
        case 5:
            return 3;
        case 6:
            return 16;
        case 7:
            return 17;
        case 8:
            return 18;
        case 9:
            return 19;
        default:
            return 0;
    }
}

void SetStatusCallback(std::function<void(std::string_view)> callback) {
    std::lock_guard lock(StatusState().mu);
    StatusState().callback = std::move(callback);
}

std::uint16_t OfficeConnectionType(std::string_view officeName) {
    if (auto t = RecordType(officeName, ".GOU")) return *t;
    if (auto t = RecordType(officeName, ".GIN")) return *t;
    return kNoConnectionType;
}

int DoAddPOToSmallPoList(std::string_view name, std::string_view fullName, std::uint16_t connectionType,
                         SmallPOList& list, bool changed, std::uint16_t flags) {
    try {
        // New entries go to the head, so one pass over files A, B, C leaves the list as C, B, A.
        list.insert(list.begin(), SmallPORec{Upper(common::CutChars(name, 8)), std::string(fullName), flags,
                                             connectionType, changed});
    } catch (const std::bad_alloc&) {
        // Only an allocation failure is caught and turned into a code.
        return 5;  // no memory
    }
    return 0;
}

void DoDisposeSmallPOList(SmallPOList& list) {
    list.clear();
}

int NactiUradyDlePripony(std::string_view extension, SmallPOList& list, bool mark,
                         std::uint16_t connectionMask, std::uint16_t flagBits) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    Trace("Volana: NactiUradyDlePripony");
    for (const std::string& file : FilesWithExtension(extension)) {
        Trace("SR.Name: " + file);
        // The office name is the file name before its first dot, cut to 8 characters, so a file
        // named ".GOU" gives an empty name and is skipped.
        const std::string office = common::CutChars(file.substr(0, file.find('.')), 8);
        if (office.empty()) continue;
        auto known = std::find_if(list.begin(), list.end(),
                                  [&](const SmallPORec& p) { return SameName(p.name, office); });
        // An office already listed, whether from an earlier pass or earlier in this one, is never
        // added twice; when marking, it only gains this pass's bit.
        if (known != list.end() || SameName(office, kRemoteMailOffice)) {
            if (mark && known != list.end()) known->flags |= flagBits;
            continue;
        }
        const auto gin = ReadOfficeRecord(office + ".GIN");
        const std::string fullName =
            gin ? common::RecordView(*gin).ShortStr(kConnFullName, 60, common::CodePage::kCp852)
                : std::string();
        // With mask 0 every office is taken. Otherwise the .GIN type decides first and the .GOU
        // type is the fallback. Example with mask 16: a .GIN type 0 gives 1 & 16 = 0, then a .GOU
        // type 6 gives 16 & 16, so the office is added.
        bool add = connectionMask == 0;
        bool counts = true;
        std::uint16_t flags = mark ? flagBits : 0;
        if (!add) {
            const auto gouKinds = [&]() -> std::uint16_t {
                const auto t = RecordType(office, ".GOU");
                return t ? Spoj2XSpoj(*t) : 0;
            };
            if (gin) {
                if (Spoj2XSpoj(common::RecordView(*gin).U16(kConnType)) & connectionMask) {
                    add = true;
                } else if (gouKinds() & connectionMask) {
                    add = true;
                    // An office taken for its .GOU kinds alone does not raise the found count, and
                    // when marking it is flagged kHasGOU whatever this pass's bit is.
                    counts = false;
                    if (mark) flags = kHasGOU;
                }
            } else {
                add = (gouKinds() & connectionMask) != 0;
            }
        }
        if (!add) continue;
        // The office is added with type 255 for the caller's FillConnectionTypes to fill in. An
        // add failure ends the scan with its code and keeps the entries added so far.
        if (const int r = DoAddPOToSmallPoList(office, fullName, kNoConnectionType, list, false, flags);
            r != 0)
            return r;
        if (counts) {
            // The shared count is raised under the lock and the text is sent outside it, as in
            // SendStatus.
            int found;
            {
                std::lock_guard lock(StatusState().mu);
                found = ++StatusState().found;
            }
            SendStatus(FoundText(found));
        }
    }
    return 0;
}

int DoGetADMPOList(SmallPOList& list, std::uint16_t connectionMask) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    Trace("Volana: DoGetADMPOList");
    list.clear();
    {
        std::lock_guard lock(StatusState().mu);
        // Resetting the count makes the progress texts of this build start again at 1.
        StatusState().found = 0;
    }
    const struct {
        const char* ext;
        std::uint16_t bit;
    } passes[] = {
        {".GOU", kHasGOU}, {".GIN", kHasGIN}, {".GID", kHasGID}, {".SEV", kHasSEV}, {".GUS", kHasGUS}};
    int n = 0;
    // The order matters: an office first met in an earlier pass is added there with that pass's
    // bit, and later passes only OR their bits in. With mask 0, an office with .GOU and .GUS files
    // ends with kHasGOU | kHasGUS. A failing pass stops the build with its code and leaves the
    // list partly filled.
    for (const auto& pass : passes) {
        const int r = NactiUradyDlePripony(pass.ext, list, true, connectionMask, pass.bit);
        Trace("NactiUradyDlePripony(" + std::to_string(++n) + "): " + std::to_string(r));
        if (r != 0) return r;
    }
    FillConnectionTypes(list);
    return 0;
}

int GetADMPOList(SmallPOList& list) {
    Trace("Volana GetADMPOList");
    // Mask 0 lists every office found, whatever its connection type.
    const int r = DoGetADMPOList(list, 0);
    Trace("GetADMPOList: " + std::to_string(r));
    return r;
}

int DoGetUserPOList(SmallPOList& list, std::uint16_t options, std::string_view userId) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    list.clear();
    {
        std::lock_guard lock(StatusState().mu);
        StatusState().found = 0;
    }
    // Without marking, new entries get flags 0. The flags are then reused as the permission: 1
    // where UserMayUseOffice allows, and 0 elsewhere.
    for (const char* ext : {".GOU", ".GIN", ".GID"})
        if (const int r = NactiUradyDlePripony(ext, list, false, 0, 0); r != 0) return r;
    FillConnectionTypes(list);
    SendStatus("Načítám údaje o uživatelích...");
    for (auto& po : list)
        if (UserMayUseOffice(po.name, userId, options)) po.flags = 1;
    return 0;
}

bool UserMayUseOffice(std::string_view officeName, std::string_view userId, std::uint16_t options) {
    if (!HasSession()) return false;
    Trace("Urad: " + std::string(officeName));
    // The supervisor and option bit 1 pass every check, even when the office has no .GOU record.
    if (userId == SupervisorId() || (options & 1) != 0) return true;
    const auto type = RecordType(officeName, ".GOU");
    if (!type) return false;
    bool allowed;
    // The .GOU connection type chooses which option bit must be set: e.g. type 6 needs bit 8, type
    // 4 is always allowed, types 5, 7 and 9 need bit 4 or 8, and an unknown type is refused.
    switch (*type) {
        case 0:
            allowed = (options & 4) != 0;
            break;
        case 1:
        case 6:
        case 8:
            allowed = (options & 8) != 0;
            break;
        case 2:
        case 3:
            allowed = (options & 64) != 0;
            break;
        case 4:
            allowed = true;
            break;
        case 5:
        case 7:
        case 9:
            allowed = (options & (4 | 8)) != 0;
            break;
        default:
            allowed = false;
            break;
    }
    if (!allowed) return false;
    const auto entries = ReadOfficeEntries(officeName);
    // A missing table, or one shorter than an entry, allows every user who passed the type check.
    if (!entries || entries->size() < kOfficeEntrySize) return true;
    const common::RecordView v(*entries);
    const std::uint32_t number = UserNumber(userId);
    // Entry 0 holds the default and per-user entries follow, each with the access byte at offset
    // 4; a trailing partial entry is ignored. Example: user number 7 listed with byte 0 gives
    // false; a user not listed with default 1 gives true.
    for (std::size_t off = kOfficeEntrySize; off + kOfficeEntrySize <= entries->size();
         off += kOfficeEntrySize)
        if (v.U32(off) == number) return v.U8(off + 4) == 1;
    return v.U32(0) == 1;
}

int DoSetUserPOList(const SmallPOList& list, std::uint16_t /*options*/, std::string_view userId) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    const std::uint32_t number = UserNumber(userId);
    for (const auto& po : list) {
        if (!po.changed) continue;
        // Only flags exactly equal to 1 grant access; any other value writes 0.
        const std::uint8_t access = po.flags == 1 ? 1 : 0;
        Bytes table;
        if (auto entries = ReadOfficeEntries(po.name)) table = std::move(*entries);
        // A missing or short table is started as a lone default entry that lets unlisted users in
        // (1).
        if (table.size() < kOfficeEntrySize) {
            table.assign(kOfficeEntrySize, 0);
            common::RecordWriter(table).U32(0, 1);
        }
        bool found = false;
        for (std::size_t off = kOfficeEntrySize; off + kOfficeEntrySize <= table.size();
             off += kOfficeEntrySize) {
            if (common::RecordView(table).U32(off) == number) {
                table[off + 4] = access;
                found = true;
                break;
            }
        }
        if (!found) {
            // A user not yet in the table is appended as a new entry at the table's end.
            const std::size_t off = table.size();
            table.resize(off + kOfficeEntrySize);
            common::RecordWriter(table).U32(off, number);
            table[off + 4] = access;
        }
        const std::string path = GetOfficeSystemDir() + po.name + ".GUS";
        // Each office's table is replaced whole. A write failure returns 607 at once, leaving
        // offices earlier in the list already saved.
        if (common::WriteFileAtomic(wmcore::HostPath(path), std::span<const std::uint8_t>(table)))
            return kErrWriteOfficeUsers;
    }
    return 0;
}

}  // namespace adminlib
