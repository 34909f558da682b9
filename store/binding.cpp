/*
 * Store-facing wrappers around the core and the administration library. Functions that receive a
 * buffer on the core's heap copy a fixed number of bytes into a vector and give the buffer back at
 * once, so callers own only the copy. The server attached through AttachNetWareServer is
 * remembered under a mutex: an attach to the same server is skipped, and a different server
 * replaces it. Calls into the administration library run under RouteAdminTrace, which sends that
 * library's trace to the store's debug log only for the call.
 */
#include "store/binding.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "adminlib/admin_log.h"
#include "adminlib/assoc.h"
#include "adminlib/net_paths.h"
#include "common/record.h"
#include "outside/wmcore/aliases.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/core_time.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"
#include "store/debug_log.h"
#include "store/emi_record.h"
#include "store/io_state.h"
#include "store/record_file.h"
#include "store/unscramble.h"
#include "store/text_helpers.h"
#include "store/x400.h"

namespace store {
namespace {

// Guards gAttachedServer, the upper-case name of the server attached by AttachNetWareServer, which
// is empty when none is attached.
std::mutex gNetWareMu;
std::string gAttachedServer;

// The administration routines the store carries write into the store's trace.
struct RouteAdminTrace {
    RouteAdminTrace() {
        adminlib::SetTraceSink([](std::string_view text) { WriteDebugLog(text); });
    }
    ~RouteAdminTrace() { adminlib::SetTraceSink(nullptr); }
};

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadOfficeRecord(std::string_view name) {
    const std::string file(name.substr(0, 12));
    std::uint8_t* core = wmcore::wmReadOfficeRecord(file);
    if (!core) return std::nullopt;
    std::vector<std::uint8_t> record(core, core + kOfficeRecordSize);
    wmcore::wmFreeMem(core);
    std::error_code ec;
    const auto size = std::filesystem::file_size(wmcore::HostPath(wmcore::wmGetSystemDir() + file), ec);
    // When the file on disk has the old size, the later fields get fixed values. Eight 32-bit
    // values from offset 1529 become 1. For entries 2 to 8, the bytes at 1541 + 49 × entry and
    // 1948 + 17 × entry are zeroed; for entry 2 these are 1639 and 1982. If the size can't be
    // read, the record stays as the core gave it.
    if (!ec && size == kOfficeRecordOldSize) {
        common::RecordWriter w(record);
        for (int k = 0; k < 8; ++k) w.U32(1529 + 4 * static_cast<std::size_t>(k), 1);
        for (int entry = 2; entry <= 8; ++entry) {
            w.U8(1541 + 49 * static_cast<std::size_t>(entry), 0);
            w.U8(1948 + 17 * static_cast<std::size_t>(entry), 0);
        }
    }
    return record;
}

bool MaySendToPostOffice(std::string_view officeName, std::string_view userId) {
    const std::string office(officeName.substr(0, 8)), user(userId.substr(0, 8));
    const std::uint32_t rights = SessionRights();
    // A supervisor, or a session with right bit 0x01, may send anywhere.
    if (wmcore::wmIsSupervisor() || (rights & 0x01)) return true;
    // Sending to a whole office (empty user) with bit 0x04, 0x08 or 0x40 set checks the office
    // kind in its .GOU record. 0x04 refuses kind 0, 0x08 refuses kind 1, 0x40 refuses kinds 2 and
    // 3, and 0x04 or 0x08 refuses kind 5; rights 0x08 on a kind 5 office refuse, for example. A
    // missing record refuses too.
    if (user.empty() && (rights & (0x04 | 0x08 | 0x40))) {
        const auto rec = ReadOfficeRecord(office + ".GOU");
        if (!rec) return false;
        const std::uint16_t kind = common::RecordView(*rec).U16(kOfficeKindOffset);
        bool refused = false;
        switch (kind) {
            case 0: refused = rights & 0x04; break;
            case 1: refused = rights & 0x08; break;
            case 2:
            case 3: refused = rights & 0x40; break;
            case 5: refused = rights & (0x04 | 0x08); break;
            default: break;
        }
        if (refused) return false;
    }
    // Every case not refused above is left to the core.
    return wmcore::wmMaySendToOffice(office, user);
}

DateRecord GetDateTimeRecord() {
    wmcore::WmDateTime t;
    wmcore::wmGetDateTime(t);
    DateRecord r;
    // Two-digit years above 79 are taken as 19xx and the rest as 20xx: 80 gives 1980 and 5 gives
    // 2005.
    r.year = static_cast<std::uint16_t>(t.year > 79 ? 1900 + t.year : 2000 + t.year);
    r.month = t.month;
    r.day = t.day;
    r.hour = t.hour;
    r.minute = t.minute;
    r.second = t.second;
    return r;
}

int LoadConfigurationCore(std::vector<std::uint8_t>& table) {
    table.clear();
    std::uint8_t* core = nullptr;
    std::uint16_t count = 0;
    // The core's result is passed back unchanged. The table holds count entries of
    // kRightsEntrySize bytes, or stays empty when no buffer came back.
    const int r = wmcore::wmLoadConfiguration(&core, &count);
    if (core) {
        table.assign(core, core + count * wmcore::kRightsEntrySize);
        wmcore::wmFreeMem(core);
    }
    return r;
}

int RefreshEMI() {
    WriteDebugLog("RefreshEMI in");
    const int r = wmcore::wmRefreshEMI();
    WriteDebugLog("RefreshEMI out");
    return r;
}

std::string GetMailboxesDir() {
    const std::string dir = wmcore::wmGetMailboxesDir();
    WriteDebugLog("GetSchrankyPath=" + dir);
    return dir;
}

std::string NetwarePath(std::string_view localPath) {
    const std::string unc = wmcore::wmNetPath(localPath);
    WriteDebugLog("NetwarePath po wmNetPath " + unc);
    // Only a UNC path qualifies, and it becomes server/volume:rest. For example, \\FS1\SYS\MAIL\PO
    // gives FS1/SYS:MAIL\PO. The server name looked up is cut to 49 characters.
    if (unc.rfind("\\\\", 0) != 0) return {};
    const std::string rest = unc.substr(2);
    const auto slash = rest.find('\\');
    const std::string server = rest.substr(0, std::min<std::size_t>(slash, 49));
    WriteDebugLog("NetwarePath ServerName \"" + server + "\"");
    if (slash == std::string::npos || !wmcore::wmNetWareServerKnown(server)) return {};
    std::string path = rest;
    const auto first = path.find('\\');
    path[first] = '/';
    const auto second = path.find('\\', first + 1);
    // With no backslash after the volume, as in \\FS1\SYS, the result is FS1/SYS without a colon.
    if (second != std::string::npos) path[second] = ':';
    return path;
}

int AttachNetWareServer(const char* serverName) {
    if (!serverName) return -1;
    // Names are compared in upper case, so fs1 and FS1 count as the same server.
    const std::string name = Upper(std::string_view(serverName).substr(0, 255));
    std::lock_guard lock(gNetWareMu);
    if (!gAttachedServer.empty()) {
        // A different server is detached and forgotten before the new attempt, so a failed attach
        // leaves nothing recorded.
        if (gAttachedServer == name) return 0;
        wmcore::wmDetachNetWare();
        gAttachedServer.clear();
    }
    const int r = wmcore::wmAttachNetWare(name);
    // Only the first 60 characters are kept, so a longer name never equals the stored one and is
    // attached again on every call.
    if (r == 0) gAttachedServer = name.substr(0, 60);
    return r;
}

void ReleaseNetWareConnection() {
    std::lock_guard lock(gNetWareMu);
    // Detaches whether or not a server is recorded.
    wmcore::wmDetachNetWare();
    gAttachedServer.clear();
}

int AttachOfficeNetWareServer(std::string_view serverName) {
    std::string name(serverName);
    // Without a name, the server is the part of the session's post-office directory before the
    // first '/', the form NetwarePath produces.
    if (name.empty()) {
        const auto rec = SessionRecord();
        if (!rec.empty()) {
            const std::string dir = common::RecordView(rec).ShortStr(emi::kPostOfficeDir, 255);
            const auto slash = dir.find('/');
            if (slash != std::string::npos) name = dir.substr(0, slash);
        }
    }
    // A missing name and a failed attach both answer 6.
    if (name.empty()) return 6;
    if (wmcore::wmAttachNetWare(Upper(name)) != 0) return 6;
    std::uint32_t id = 0;
    const int r = wmcore::wmNetStartGetMyUserID(&id);
    if (r == 0) {
        wmcore::wmSetUserId(id);
        return 0;
    }
    WriteDebugLog("ZrusNovell");
    wmcore::wmDetachNetWare();
    // After detaching, a user-id failure of 1 answers 6, 2 answers 7, and any other code answers
    // 0.
    return r == 1 ? 6 : (r == 2 ? 7 : 0);
}

int ReadInternetConfigCore(std::vector<std::uint8_t>& record) {
    record.clear();
    std::uint8_t* core = nullptr;
    const int r = wmcore::wmReadInternetConfig(&core);
    if (core) {
        record.assign(core, core + wmcore::kInternetConfigSize);
        wmcore::wmFreeMem(core);
    }
    return r;
}

std::optional<std::vector<std::uint8_t>> GetUserX400RecordCore(std::string_view userId) {
    std::uint8_t* core = nullptr;
    // The user id is cut to 8 characters. An error code or a null buffer both give no record.
    if (wmcore::wmGetUserX400Record(userId.substr(0, 8), &core) != 0 || !core) return std::nullopt;
    std::vector<std::uint8_t> record(core, core + kX400Size);
    wmcore::wmFreeMem(core);
    ClampX400Record(record);
    return record;
}

std::vector<std::string> GetInternetAddressesForUser(std::string_view userId) {
    std::vector<std::string> list;
    const std::string text = wmcore::wmGetUserAddressText(userId);
    // The alias block is a run of NUL-ended strings closed by an empty one; it is freed after
    // copying.
    if (char* block = wmcore::wmGetAliasList(userId)) {
        for (const char* p = block; *p; p += std::strlen(p) + 1) list.emplace_back(p);
        wmcore::wmFreeMem(block);
    }
    std::size_t pos = 0;
    // The address text is split at spaces and commas. Each word is added unless the list already
    // holds it ignoring case, whether from the aliases or from an earlier word. For example,
    // aliases {"a@x"} and text "A@X, b@y" add only "b@y".
    while (pos < text.size()) {
        const auto b = text.find_first_not_of(" ,", pos);
        if (b == std::string::npos) break;
        const auto e = text.find_first_of(" ,", b);
        const std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
        const std::string upper = ShortUpperCase(word);
        if (std::none_of(list.begin(), list.end(), [&](const std::string& a) { return ShortUpperCase(a) == upper; }))
            list.push_back(word);
        pos = e == std::string::npos ? text.size() : e;
    }
    return list;
}

bool IsInFolderTree(std::string_view path) {
    const std::string tree = wmcore::wmGetUserDir() + "fldrs\\";
    return path.size() >= tree.size() && ShortUpperCase(path.substr(0, tree.size())) == ShortUpperCase(tree);
}

int OpenNETUserList(RecordFile& file) {
    file.name = wmcore::wmGetLaunchDir() + "MVYX.USR";
    // Opens the list shared for reading with record size 1, so block reads count bytes.
    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(file, 1);
    return TakeIOResult() == 0 ? 0 : -1;
}

int ReadNETUserRecord(std::uint8_t* record, RecordFile& file) {
    std::uint32_t done = 0;
    // Each record is 256 bytes. A short read or an I/O error answers -1.
    WinBlockRead(file, record, 256, &done);
    if (TakeIOResult() != 0 || done != 256) return -1;
    // The length bytes of the 48-character field at 0 and the 8-character field at 49 are capped
    // before unscrambling, so each unscramble stays within its field.
    if (record[0] > 48) record[0] = 48;
    if (record[49] > 8) record[49] = 8;
    UnscrambleField(record);
    UnscrambleField(record + 49);
    return 0;
}

std::uint32_t GetPostOfficeTime() {
    const DateRecord now = GetDateTimeRecord();
    return EncodeFileDate(now);
}

bool ValidNTNDSNWUser(std::string_view dir, std::string& userId) {
    // The trace routing lasts only for this call.
    RouteAdminTrace route;
    return adminlib::ValidNTNDSNWUser(dir, userId);
}

bool OfficeIsAssoc(std::string_view dir) {
    RouteAdminTrace route;
    return adminlib::OfficeIsAssoc(dir);
}

int GetUserNDSNTInfo(std::string_view userId, std::vector<std::uint8_t>& record) {
    RouteAdminTrace route;
    adminlib::AssocRecord rec{};
    // The identifier is cut to 8 characters. The vector is filled from the zero-initialised record
    // whatever the result.
    const int r = adminlib::GetAssocRecord(userId.substr(0, 8), rec);
    record.assign(rec.begin(), rec.end());
    return r;
}

std::string ServerNameFromDirectory(std::string_view dir) { return adminlib::ServerNameFromDirectory(dir); }

}  // namespace store
