/*
 * Reads and writes the coded association file of a configuration directory, a flat run of
 * fixed-size records. Reads go through ScanAssocFile, which switches the core's coding set B to
 * the file's key and mode for the scan. CodingBGuard puts the previous set B settings back on
 * every return. The whole-file writer does the same with set A by hand. OfficeIsAssoc only checks
 * the file's presence and size, without opening it.
 */
#include "store/account_assoc.h"

#include <cctype>
#include <filesystem>

#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/paths.h"
#include "store/debug_log.h"
#include "store/session_link.h"

namespace store {
namespace {

constexpr std::uint8_t kAssocCodingMode = 2;
constexpr int kErrFileMissing = 138;
constexpr int kErrNoAssocRecord = 645;

// An empty directory gives "\" alone, so the path becomes "\MAILVYX.ACN".
std::string WithBackslash(std::string_view dir) {
    std::string out(dir);
    if (out.empty() || out.back() != '\\') out += '\\';
    return out;
}

// Compares byte by byte after toupper, so texts of different length never match.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Restores set B's mode and key after a read of the association file.
struct CodingBGuard {
    std::uint8_t mode;
    wmcore::FileCoding key;
    // Captures the settings before anything changes them, so the destructor restores exactly what
    // the caller had.
    CodingBGuard() : mode(wmcore::wmGetFileCodingB()), key(wmcore::CurrentCodingB()) {}
    ~CodingBGuard() {
        // The key is set before the mode. The saved key text is converted from code page 1250
        // because the setter takes UTF-8, the same form callers pass in.
        wmcore::wmSetFileCodingKeyB(common::Cp1250ToUtf8(key.key), key.number);
        wmcore::wmSetFileCodingB(mode);
    }
};

// Calls `visit` for every record until it answers true; answers 0 or an error as ReadAssocRecord.
template <typename Visit>
int ScanAssocFile(std::string_view configDir, std::string_view keyText, Visit visit) {
    const std::string path = WithBackslash(configDir) + std::string(kAssocFileName);
    std::error_code ec;
    // The existence check comes before the guard, so a missing file returns 138 without touching
    // the coding settings.
    if (!std::filesystem::exists(wmcore::HostPath(path), ec)) return kErrFileMissing;
    CodingBGuard guard;
    wmcore::wmSetFileCodingKeyB(keyText, kAssocKeyNumber);
    wmcore::wmSetFileCodingB(kAssocCodingMode);
    wmcore::WmFile f(path);
    // Record size 1 makes block reads count bytes. If the open fails, the result returns below and
    // the guard still restores the coding.
    wmcore::wmReset(f, 1, 0);
    if (int r = wmcore::wmIOResult(); r != 0) return r;
    AssocRecord rec{};
    int result = kErrNoAssocRecord;
    for (;;) {
        std::uint16_t done = 0;
        wmcore::wmBlockRead(f, rec.data(), static_cast<std::uint16_t>(kAssocRecordSize), &done);
        // A short read ends the scan, whether at the end of the file or on a trailing partial
        // record. If no record was accepted, the answer stays 645.
        if (done != kAssocRecordSize) break;
        if (visit(rec)) {
            result = 0;
            break;
        }
    }
    wmcore::wmClose(f);
    return result;
}

}  // namespace

AssocRecord MakeAssocRecord(std::string_view userId, AssocKind kind, std::string_view accountName,
                            std::string_view ndsName) {
    // Starts zero-filled, so the unused bytes of every field are zero. The user id takes a length
    // byte and 8 characters, bytes 0 to 8, so the kind begins at offset 9.
    AssocRecord rec{};
    common::RecordWriter w(rec);
    w.ShortStr(acn::kUserId, 8, userId);
    w.I32(acn::kKind, kind);
    w.ShortStr(acn::kAccountName, 48, accountName);
    w.ShortStr(acn::kNdsName, 48, ndsName);
    return rec;
}

int ReadAssocRecord(std::string_view configDir, std::string_view keyText, std::string_view userId, AssocRecord& out) {
    // Cleared first, so on any failure the caller sees a zeroed record.
    out.fill(0);
    return ScanAssocFile(configDir, keyText, [&](const AssocRecord& rec) {
        // The identifier is matched with case, and the first matching record wins.
        if (common::RecordView(rec).ShortStr(acn::kUserId, 8) != userId) return false;
        out = rec;
        return true;
    });
}

std::string FindAssociatedUser(std::string_view configDir, std::string_view keyText, AssocKind kind,
                               std::string_view accountName) {
    std::string found;
    // An empty name returns at once without opening the file.
    if (accountName.empty()) return found;
    // The scan's result is ignored. A missing or unreadable file gives the same empty answer as no
    // match.
    ScanAssocFile(configDir, keyText, [&](const AssocRecord& rec) {
        common::RecordView v(rec);
        if (v.I32(acn::kKind) != kind) return false;
        // NDS associations match on the NDS name; all other kinds match on the account name.
        const std::string name = v.ShortStr(kind == kAssocNDS ? acn::kNdsName : acn::kAccountName, 48);
        if (!SameNoCase(name, accountName)) return false;
        found = v.ShortStr(acn::kUserId, 8);
        return true;
    });
    return found;
}

bool WriteAssocFile(std::string_view configDir, std::string_view keyText, const std::vector<AssocRecord>& records) {
    const std::uint8_t oldMode = wmcore::wmGetFileCodingA();
    const wmcore::FileCoding oldKey = wmcore::CurrentCodingA();
    wmcore::wmSetFileCodingKeyA(keyText, kAssocKeyNumber);
    wmcore::wmSetFileCodingA(kAssocCodingMode);
    wmcore::WmFile f(WithBackslash(configDir) + std::string(kAssocFileName));
    // Creates or truncates the file. The first short write stops the loop and makes the result
    // false.
    wmcore::wmRewrite(f, 1);
    bool ok = wmcore::wmIOResult() == 0;
    for (const auto& rec : records) {
        if (!ok) break;
        std::uint16_t done = 0;
        wmcore::wmBlockWrite(f, rec.data(), static_cast<std::uint16_t>(kAssocRecordSize), &done);
        ok = done == kAssocRecordSize;
    }
    // Only an open file is closed, which covers a rewrite that failed. The set A coding is
    // restored after the close.
    if (f.mode != wmcore::FileMode::kClosed) wmcore::wmClose(f);
    wmcore::wmSetFileCodingKeyA(common::Cp1250ToUtf8(oldKey.key), oldKey.number);
    wmcore::wmSetFileCodingA(oldMode);
    return ok && wmcore::wmIOResult() == 0;
}

bool OfficeIsAssoc(std::string_view directory) {
    const std::string path = WithBackslash(common::CutChars(directory, 255)) + std::string(kAssocFileName);
    std::error_code ec;
    const auto host = wmcore::HostPath(path);
    // The error code is tested last because file_size answers the largest value on failure, which
    // would otherwise pass the size test.
    const bool assoc = std::filesystem::is_regular_file(host, ec) && std::filesystem::file_size(host, ec) > 48 && !ec;
    DebugLogBool("OfficeIsAssoc: ", assoc);
    return assoc;
}

}  // namespace store
