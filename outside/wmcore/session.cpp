/*
 * Keeps the process's single session object and exposes its fields through getters and setters
 * that copy values in or out under the session mutex. Some directories live in the session itself.
 * The system, post-office, mailboxes and archive directories are instead read from and written
 * into the loaded configuration record at fixed offsets. Paths pass through wmTranslatePath and
 * wmNormalizeDir before they are kept, and wmResetLibraryState clears the session and then the
 * file-coding state.
 */
#include "outside/wmcore/session.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session_state.h"

namespace wmcore {
namespace {

// Strips leading and trailing bytes up to and including the blank, so control characters go as
// well.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Reads the length-prefixed directory of up to 255 characters at `offset` of the loaded record,
// holding the lock while it reads. The result is empty when no record is loaded or the field is
// empty.
std::string RecordDir(std::size_t offset) {
    auto& s = Session();
    std::lock_guard lock(s.mu);
    if (!s.emiPointer) return {};
    const common::RecordView v(std::span<const std::uint8_t>(s.emiPointer, kEmiRecordSize));
    const std::string dir = v.ShortStr(offset, 255);
    return dir.empty() ? std::string() : wmNormalizeDir(dir);
}

void SetRecordDir(std::size_t offset, std::string_view path) {
    // The path is normalised before the lock is taken; without a record it is dropped.
    const std::string dir = wmNormalizeDir(path);
    auto& s = Session();
    std::lock_guard lock(s.mu);
    if (!s.emiPointer) return;
    common::RecordWriter(std::span<std::uint8_t>(s.emiPointer, kEmiRecordSize)).ShortStr(offset, 255, dir);
}

}  // namespace

SessionState& Session() {
    // The session is created once and never deleted, so it stays usable even from calls made while
    // static objects are being destroyed.
    static SessionState* state = new SessionState;
    return *state;
}

std::string wmTranslatePath(std::string_view path) {
    std::string p = Trim(path);
    const auto slash = p.find('/');
    const auto colon = p.find(':');
    // SERVER/VOLUME:DIR - a NetWare path; a drive letter is one character before its colon.
    if (slash != std::string::npos && colon != std::string::npos && slash > 0 && slash < colon && colon > 1 &&
        p.find('\\') > colon) {
        // For example, "SRV/VOL:DIR\SUB" has its slash at 3 and colon at 7, giving "\\SRV\VOL"
        // plus a separator plus "DIR\SUB". A drive path such as "C:/X", or a backslash before the
        // colon, leaves the path to the steps below.
        std::string unc = "\\\\" + p.substr(0, slash) + "\\" + p.substr(slash + 1, colon - slash - 1);
        std::string rest = p.substr(colon + 1);
        if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') unc += "\\";
        p = unc + rest;
    }
    // A path starting with a single "/" is a POSIX path and is returned unchanged. A leading "//"
    // is a UNC name and gets backslashes, so "//SRV/VOL" gives "\\SRV\VOL".
    if (!p.empty() && p[0] == '/' && (p.size() < 2 || p[1] != '/')) return p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string wmNormalizeDir(std::string_view path) {
    std::string p = wmTranslatePath(path);
    if (p.empty()) return p;
    // The separator follows the path's kind: "/var/post" becomes "/var/post/" and "F:\POSTA"
    // becomes "F:\POSTA\".
    const char sep = (p[0] == '/') ? '/' : '\\';
    if (p.back() != '\\' && p.back() != '/') p += sep;
    return p;
}

void wmSetErrorFileName(std::string_view name) {
    std::lock_guard lock(Session().mu);
    Session().errorFileName = std::string(name);
}

std::string LastErrorFileName() {
    std::lock_guard lock(Session().mu);
    return Session().errorFileName;
}

std::uint8_t wmGetMailType() {
    std::lock_guard lock(Session().mu);
    return Session().mailType;
}

void SetMailType(std::uint8_t type) {
    std::lock_guard lock(Session().mu);
    Session().mailType = type;
}

std::string wmGetUserName() {
    std::lock_guard lock(Session().mu);
    return Session().userName;
}

void wmSetUserName(std::string_view name) {
    std::lock_guard lock(Session().mu);
    Session().userName = common::CutChars(name, 30);
}

std::string wmGetUserFullName() {
    std::lock_guard lock(Session().mu);
    return Session().userFullName;
}

void wmSetUserFullName(std::string_view name) {
    std::lock_guard lock(Session().mu);
    Session().userFullName = common::CutChars(name, 127);
}

std::uint32_t wmGetUserId() {
    std::lock_guard lock(Session().mu);
    return Session().userId;
}

void wmSetUserId(std::uint32_t id) {
    std::lock_guard lock(Session().mu);
    Session().userId = id;
}

std::string wmGetUserDir() {
    std::lock_guard lock(Session().mu);
    return Session().userDir;
}

void wmSetUserDir(std::string_view path) {
    std::lock_guard lock(Session().mu);
    Session().userDir = common::CutChars(path, 255);
}

std::string wmGetRMSessionText() {
    std::lock_guard lock(Session().mu);
    return Session().rmSessionText;
}

void wmSetRMParameter(std::string_view text) {
    std::lock_guard lock(Session().mu);
    Session().rmParameter = std::string(text);
    // The session text of an RM office is the parameter's printable start, cut to 48.
    std::string shown;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < ' ') break;
        shown += c;
    }
    Session().rmSessionText = common::CutChars(shown, 48);
}

std::string wmGetLaunchDir() {
    std::lock_guard lock(Session().mu);
    return Session().launchDir;
}

void wmSetOfficeDir(std::string_view path) {
    const std::string dir = wmNormalizeDir(path);
    std::lock_guard lock(Session().mu);
    Session().launchDir = dir;
}

std::string wmGetSystemDir() { return RecordDir(768); }
std::string wmGetPostOfficeDir() { return RecordDir(0); }
std::string wmGetMailboxesDir() { return RecordDir(256); }
std::string wmGetArchiveDir() { return RecordDir(512); }

std::string wmGetArchiveDir2() {
    std::lock_guard lock(Session().mu);
    return Session().archiveDir2;
}

void SetArchiveDir2(std::string_view path) {
    // The path is cut to 255 characters before it is normalised, so the kept path may be one
    // separator longer.
    const std::string dir = wmNormalizeDir(common::CutChars(path, 255));
    std::lock_guard lock(Session().mu);
    Session().archiveDir2 = dir;
}

void wmSetSystemDir(std::string_view path) { SetRecordDir(768, path); }
void wmSetPostOfficeDir(std::string_view path) { SetRecordDir(0, path); }
void wmSetMailboxesDir(std::string_view path) { SetRecordDir(256, path); }

std::string wmGetTTXDir() {
    std::lock_guard lock(Session().mu);
    return Session().ttxDir;
}

void SetTTXDir(std::string_view path) {
    std::lock_guard lock(Session().mu);
    Session().ttxDir = std::string(path);
}

std::string wmGetQueueDir(const std::uint8_t* envelope, bool workQueue) {
    const std::string system = wmGetSystemDir();
    if (!envelope || system.empty()) return {};
    const common::RecordView v(std::span<const std::uint8_t>(envelope, 430));
    // The identifier is the 32-bit number at 345, or the one at 213 when that is zero, written as
    // eight upper-case hex digits.
    std::uint32_t n = v.U32(345);
    if (n == 0) n = v.U32(213);
    char id[16];
    std::snprintf(id, sizeof id, "%08X", n);
    const char* const queues[] = {"VYSTUPNI", "ODSTAVEN"};
    const char* const work[] = {"PRACKOM"};
    std::error_code ec;
    // VYSTUPNI is tried before ODSTAVEN, and the first folder holding "<id>.ZAS" wins. A
    // filesystem error counts as not found through ec.
    for (const char* q : workQueue ? std::span<const char* const>(work) : std::span<const char* const>(queues)) {
        const std::string dir = system + q + "\\";
        if (std::filesystem::exists(HostPath(dir + id + ".ZAS"), ec)) return dir;
    }
    return {};
}

std::string wmGetCoreText(std::uint8_t number) {
    std::lock_guard lock(Session().mu);
    auto it = Session().coreTexts.find(number);
    // An unknown number gives an empty text.
    return it == Session().coreTexts.end() ? std::string() : it->second;
}

void SetCoreText(std::uint8_t number, std::string_view text) {
    std::lock_guard lock(Session().mu);
    Session().coreTexts[number] = std::string(text);
}

bool wmIsSupervisor() {
    auto& s = Session();
    std::lock_guard lock(s.mu);
    if (s.emiPointer) {
        const common::RecordView v(std::span<const std::uint8_t>(s.emiPointer, kEmiRecordSize));
        // With flag 0x1000 set, only the record's id decides, and id 1 is then not supervisor
        // unless it is that id.
        if (v.U16(1042) & 0x1000) return s.userId == v.U32(13876);
    }
    return s.userId == 1;
}

bool wmArchivingAvailable() {
    std::lock_guard lock(Session().mu);
    return Session().archivingAvailable;
}

void SetArchivingAvailable(bool available) {
    std::lock_guard lock(Session().mu);
    Session().archivingAvailable = available;
}

bool wmUsesUUEncode() {
    std::lock_guard lock(Session().mu);
    return Session().usesUUEncode;
}

void SetUsesUUEncode(bool uses) {
    std::lock_guard lock(Session().mu);
    Session().usesUUEncode = uses;
}

void wmResetLibraryState(int) {
    {
        auto& s = Session();
        std::lock_guard lock(s.mu);
        s.Reset();
    }
    ResetFileCoding();
}

}  // namespace wmcore
