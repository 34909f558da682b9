/*
 * Keeps the association file MAILVYX.ACN of the launch directory. The file links post-office user
 * identifiers to network accounts (an NT or NetWare server and user, or an NDS tree, context and
 * user) and holds GUser name records. The file is read and written through the coded file layer,
 * keyed from the session record, and every block is XOR-chained on top. Every change goes through
 * Rewrite: copy to MAILVYX.ACB, read the copy, filter it, append, write, and copy back when the
 * write fails. The Valid* routines identify the current network user and look up the associated
 * post-office identifier.
 */
#include "adminlib/assoc.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "adminlib/admin_log.h"
#include "adminlib/net_paths.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "store/file_helpers.h"

namespace adminlib {
namespace {

// Offset of the coding key text in the session record; it is read as a short string of width 104.
constexpr std::size_t kKeyTextOffset = 13652;
constexpr std::uint8_t kAcnCoding = 2;

std::string KeyText() {
    const std::uint8_t* rec = wmcore::wmGetEMIPointer();
    if (!rec) return {};
    // Without a record the key is empty text.
    return common::RecordView(std::span<const std::uint8_t>(rec, wmcore::kEmiRecordSize)).ShortStr(kKeyTextOffset, 104);
}

// Both coded sets switched to the file's coding while the file is opened.
class CodedScope {
public:
    // Sets one key for both coded sets and switches both to coding 2, saving the previous codings.
    // The destructor restores them, so every return path of ReadFile and WriteFile leaves the
    // codings as found.
    CodedScope() {
        const std::string key = KeyText();
        wmcore::wmSetFileCodingKeyA(key, wmcore::kCodedFileKeyNumber);
        wmcore::wmSetFileCodingKeyB(key, wmcore::kCodedFileKeyNumber);
        savedA_ = wmcore::wmSetFileCodingA(kAcnCoding);
        savedB_ = wmcore::wmSetFileCodingB(kAcnCoding);
    }
    ~CodedScope() {
        wmcore::wmSetFileCodingA(savedA_);
        wmcore::wmSetFileCodingB(savedB_);
    }
    CodedScope(const CodedScope&) = delete;
    CodedScope& operator=(const CodedScope&) = delete;

private:
    std::uint8_t savedA_, savedB_;
};

void ChainEncode(std::uint8_t* b, std::size_t n) {
    // Each byte is XORed with the already encoded byte before it: {1,2,3} becomes {1,3,0}.
    for (std::size_t i = 1; i < n; ++i) b[i] ^= b[i - 1];
}

void ChainDecode(std::uint8_t* b, std::size_t n) {
    // Works backwards so that b[i-1] is still encoded when used: {1,3,0} gives b2=0^3=3, then
    // b1=3^1=2, i.e. {1,2,3}.
    for (std::size_t i = n - 1; i >= 1; --i) b[i] ^= b[i - 1];
}

// The name is appended to the launch directory as it is, with no separator added.
std::string FileOf(const char* name) { return wmcore::wmGetLaunchDir() + name; }

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(wmcore::HostPath(path), ec);
}

int ReadFile(const std::string& path, std::vector<AssocRecord>& out) {
    out.clear();
    CodedScope coded;
    wmcore::WmFile f(path);
    wmcore::wmReset(f, 1, 0);
    if (wmcore::wmIOResult() != 0) return kErrOpenAcn;
    std::uint8_t header[kAssocHeaderSize];
    std::uint16_t done = 0;
    wmcore::wmBlockRead(f, header, kAssocHeaderSize, &done);
    // A short header or one not starting with "NTDS" after decoding gives kErrInvalidAcn.
    if (done != kAssocHeaderSize) return kErrInvalidAcn;
    ChainDecode(header, kAssocHeaderSize);
    if (std::memcmp(header, "NTDS", 4) != 0) return kErrInvalidAcn;
    for (;;) {
        AssocRecord r{};
        wmcore::wmBlockRead(f, r.data(), kAssocRecordSize, &done);
        if (wmcore::wmIOResult() != 0) return kErrReadingFile;
        // Zero bytes read means the end of the records. A partial record gives kErrReadingFile,
        // and no list is returned as complete.
        if (done == 0) break;
        if (done != kAssocRecordSize) return kErrReadingFile;
        ChainDecode(r.data(), kAssocRecordSize);
        out.push_back(r);
    }
    wmcore::wmClose(f);
    return 0;
}

int WriteFile(const std::string& path, const std::vector<AssocRecord>& records) {
    CodedScope coded;
    wmcore::WmFile f(path);
    wmcore::wmRewrite(f, 1);
    if (wmcore::wmIOResult() != 0) return kErrOpenAcn;
    // Header bytes after the signature are zero before encoding.
    std::uint8_t header[kAssocHeaderSize] = {'N', 'T', 'D', 'S'};
    ChainEncode(header, kAssocHeaderSize);
    std::uint16_t done = 0;
    wmcore::wmBlockWrite(f, header, kAssocHeaderSize, &done);
    bool ok = done == kAssocHeaderSize;
    for (const auto& rec : records) {
        if (!ok) break;
        AssocRecord r = rec;
        ChainEncode(r.data(), kAssocRecordSize);
        wmcore::wmBlockWrite(f, r.data(), kAssocRecordSize, &done);
        ok = done == kAssocRecordSize;
    }
    // Truncating drops the tail left by an earlier, longer file.
    wmcore::wmTruncate(f);
    wmcore::wmClose(f);
    // Any short block or I/O error gives 65.
    return ok && wmcore::wmIOResult() == 0 ? 0 : 65;
}

// Rewrites MAILVYX.ACN through its backup: keeps the records `keep` accepts and appends `add`.
int Rewrite(const std::function<bool(const AssocRecord&)>& keep, const std::optional<AssocRecord>& add) {
    // An old backup is deleted first, then the current file is copied over it. Records are read
    // from the copy, so a failed write can be undone by copying it back.
    const std::string acn = FileOf("MAILVYX.ACN"), acb = FileOf("MAILVYX.ACB");
    std::vector<AssocRecord> records;
    // With no file there is no backup: the new file holds only `add`, and a failed write is not
    // undone.
    const bool existed = Exists(acn);
    if (existed) {
        std::error_code ec;
        if (Exists(acb) && !std::filesystem::remove(wmcore::HostPath(acb), ec)) return kErrDeleteFile;
        if (!store::CopyFileWhole(acn, acb)) return kErrCopyFile;
        std::vector<AssocRecord> old;
        if (const int r = ReadFile(acb, old); r != 0) return r;
        for (const auto& rec : old)
            if (keep(rec)) records.push_back(rec);
    }
    // The added record always goes last.
    if (add) records.push_back(*add);
    const int r = WriteFile(acn, records);
    if (r != 0 && existed && !store::CopyFileWhole(acb, acn)) return kErrCopyFile;
    return r;
}

std::string Field(const AssocRecord& r, std::size_t off, std::size_t len) {
    return common::RecordView(r).ShortStr(off, len);
}

std::string Upper(std::string_view s) {
    std::string out(s);
    // std::toupper on each byte.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

AssocRecord NewRecord(std::string_view userId, AssocKind kind, std::string_view n1, std::string_view n2,
                      std::string_view n3) {
    AssocRecord r{};
    common::RecordWriter w(r);
    // The identifier is stored upper-cased and cut to 8 characters.
    w.ShortStr(assoc::kUserId, 8, Upper(userId.substr(0, 8)));
    w.U32(assoc::kKind, kind);
    w.ShortStr(assoc::kName1, 48, n1);
    w.ShortStr(assoc::kName2, 48, n2);
    w.ShortStr(assoc::kName3, 48, n3);
    return r;
}

bool SameId(const AssocRecord& r, std::string_view id) {
    // The length byte and the bytes must match exactly. Stored identifiers are upper-case, so a
    // lower-case query never matches.
    return r[0] == id.size() && std::memcmp(r.data() + 1, id.data(), id.size()) == 0;
}

int SetAssoc(const AssocRecord& rec) {
    const std::string id(reinterpret_cast<const char*>(rec.data() + 1), rec[0]);
    // Any earlier record with the same identifier is dropped before the new one is appended.
    // Repeated calls for "0000001A" leave one record for it.
    return Rewrite([&](const AssocRecord& r) { return !SameId(r, id); }, rec);
}

bool SameNoCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// The user of the first record of `kind` whose names match (without regard to case).
bool FindAssoc(AssocKind kind, std::string_view n1, std::string_view n2, std::string_view n3, std::string& userId) {
    std::vector<AssocRecord> records;
    if (!Exists(FileOf("MAILVYX.ACN")) || ReadFile(FileOf("MAILVYX.ACN"), records) != 0) return false;
    for (const auto& r : records) {
        if (common::RecordView(r).U32(assoc::kKind) != kind) continue;
        if (!SameNoCase(Field(r, assoc::kName1, 48), n1) || !SameNoCase(Field(r, assoc::kName2, 48), n2)) continue;
        if (kind == kAssocNDS && !SameNoCase(Field(r, assoc::kName3, 48), n3)) continue;
        userId = Field(r, assoc::kUserId, 8);
        return true;
    }
    return false;
}

}  // namespace

int SetAssocNTUser(std::string_view userId, std::string_view server, std::string_view ntUser) {
    return SetAssoc(NewRecord(userId, kAssocNT, server, ntUser, ""));
}

int SetAssocNWUser(std::string_view userId, std::string_view server, std::string_view nwUser) {
    return SetAssoc(NewRecord(userId, kAssocNetWare, server, nwUser, ""));
}

int SetAssocNDSUser(std::string_view userId, std::string_view tree, std::string_view context,
                    std::string_view ndsUser) {
    return SetAssoc(NewRecord(userId, kAssocNDS, tree, context, ndsUser));
}

int AddGUserRecord(std::string_view name) {
    // GUser records have an empty identifier and are appended alongside all others; duplicates are
    // kept.
    return Rewrite([](const AssocRecord&) { return true; }, NewRecord("", kAssocGUser, name, "", ""));
}

int DeleteAssocRecord(std::string_view userIdOrName, int mode) {
    // Mode 0 drops every record whose identifier matches exactly.
    if (mode == 0) return Rewrite([&](const AssocRecord& r) { return !SameId(r, userIdOrName); }, std::nullopt);
    AssocRecord probe{};
    // Other modes drop GUser records whose first name equals the given name, cut to 48. The length
    // byte plus the characters are compared, so case matters.
    common::RecordWriter(probe).ShortStr(assoc::kName1, 48, userIdOrName);
    return Rewrite(
        [&](const AssocRecord& r) {
            const bool gUser = common::RecordView(r).U32(assoc::kKind) == kAssocGUser;
            return !(gUser && std::memcmp(r.data() + assoc::kName1, probe.data() + assoc::kName1, probe[assoc::kName1] + 1u) == 0);
        },
        std::nullopt);
}

int GetAssocRecord(std::string_view userId, AssocRecord& record) {
    // Zero-filled first, so every failure leaves an all-zero record.
    record.fill(0);
    const std::string acn = FileOf("MAILVYX.ACN");
    if (!Exists(acn)) return kErrFileNotFound;
    std::vector<AssocRecord> records;
    if (const int r = ReadFile(acn, records); r != 0) return r;
    for (const auto& r : records) {
        if (SameId(r, userId)) {
            record = r;
            return 0;
        }
    }
    return kErrUserNotInAcn;
}

int ReadAssocList(std::vector<AssocRecord>& records) {
    records.clear();
    const std::string acn = FileOf("MAILVYX.ACN");
    // A missing file counts as an empty list and returns 0.
    if (!Exists(acn)) return 0;
    return ReadFile(acn, records);
}

bool ValidNTUser(std::string_view dir, std::string_view server, std::string& userId) {
    Trace("ValidNTUser - START -");
    // An empty server is taken from the directory.
    const std::string srv = server.empty() ? ServerNameFromDirectory(dir) : std::string(server);
    const std::string user = GetUserNameOfPath(srv);
    Trace("ServerName: " + srv);
    Trace("UserName: " + user);
    // Without a user name for the path, the file is not read.
    const bool found = !user.empty() && FindAssoc(kAssocNT, srv, user, "", userId);
    TraceBool("ValidNTUser - END - ", found);
    return found;
}

bool ValidNWUser(std::string_view dir, std::string_view server, std::string& userId) {
    Trace("ValidNWUser - START -");
    const std::string srv = server.empty() ? ServerNameFromDirectory(dir) : std::string(server);
    Trace("ServerName: " + srv);
    // The server name is upper-cased for the attach; any nonzero attach or identifier result gives
    // false.
    const int attach = wmcore::wmAttachNetWare(Upper(srv));
    Trace("Attach: " + std::to_string(attach));
    if (attach != 0) return false;
    std::uint32_t id = 0;
    const int r = wmcore::wmNetStartGetMyUserID(&id);
    Trace("NetStartGetMyUserID: " + std::to_string(r));
    if (r != 0) return false;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", id);
    Trace(std::string("MyID: ") + hex);
    const std::string user = wmcore::wmGetBinderyObjectName(id);
    Trace("UserName: " + user);
    const bool found = FindAssoc(kAssocNetWare, srv, user, "", userId);
    TraceBool("ValidNWUser - END - ", found);
    return found;
}

bool ValidNDSUser(std::string_view, std::string& userId) {
    Trace("ValidNDSUser - START -");
    // The NDS client is part of the simulated network: absent unless a login is scripted.
    const auto& login = wmcore::Network().ndsLogin;
    Trace(std::string("NDSAPIDLLHandle: ") + (login ? "1" : "0"));
    if (!login) return false;
    Trace("@GetNDSLoggedUserHFunc -Ok-");
    std::string name = login->user;
    // A leading "CN=" in any case is removed; the size check guarantees three characters to
    // compare.
    if (name.size() > 2 && Upper(name.substr(0, 3)) == "CN=") name.erase(0, 3);
    const bool found = FindAssoc(kAssocNDS, login->tree, login->context, name, userId);
    TraceBool("ValidNDSUser - END - ", found);
    return found;
}

bool ValidNTNDSNWUser(std::string_view dir, std::string& userId) {
    Trace("ValidNTNDSNWUser - START -");
    const std::string server = ServerNameFromDirectory(dir);
    // Tried in the order NT, NDS, NetWare; the first match wins and the later checks are not made.
    const bool found = ValidNTUser(dir, server, userId) || ValidNDSUser(dir, userId) || ValidNWUser(dir, server, userId);
    TraceBool("ValidNTNDSNWUser - END - ", found);
    return found;
}

bool OfficeIsAssoc(std::string_view dir) {
    std::string d(dir);
    // A separator is added unless the directory already ends with one.
    if (d.empty() || (d.back() != '\\' && d.back() != '/')) d += '\\';
    std::error_code ec;
    const auto size = std::filesystem::file_size(wmcore::HostPath(d + "MAILVYX.ACN"), ec);
    // A missing or unreadable file sets ec and gives false.
    const bool assoc = !ec && size > kAssocMinFileSize;
    TraceBool("OfficeIsAssoc: ", assoc);
    return assoc;
}

}  // namespace adminlib
