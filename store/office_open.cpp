/*
 * Opens the process's one post office in two steps over the shared Session() state and the core's
 * configuration, and closes it. InitPostOfficeImpl points the core at the directory and loads the
 * configuration record and rights table. Depending on the mail type, it attaches to NetWare or
 * refuses work directories on network drives, then fills the session's directories and companion
 * block. InitSessionUser runs afterwards, once the core knows the user id: it makes the mailbox
 * directory and checks the user. CloseSession frees the configuration only when the open count has
 * run down.
 */
#include "store/office_open.h"

#include <filesystem>

#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/paths.h"
#include "store/binding.h"
#include "store/session_core.h"
#include "store/session_link.h"
#include "store/text_helpers.h"

namespace store {
namespace {

constexpr int kErrNoConfiguration = 2;
constexpr int kErrMakeDirectory = 34;
constexpr int kErrNetUserMissing = 158;
constexpr int kErrNetListUnreadable = 159;
constexpr int kErrNetListMissing = 160;
constexpr int kErrWorkDirOnNetwork = 186;
constexpr int kErrNoNetworkPath = 235;

constexpr std::string_view kUnsortedSubdir = "NEZARAZ";
constexpr std::string_view kCompanionFile = "MVYX.E3I";

// The record pointer must cover kEmiRecordSize + 4 bytes, since the view spans that many.
common::RecordView ConfigView(const std::uint8_t* record) {
    return common::RecordView(std::span<const std::uint8_t>(record, kEmiRecordSize + 4));
}

int InitPostOfficeImpl(std::string_view directory, std::vector<std::uint8_t>& entries, bool forDelivery) {
    CoreSetConfig(nullptr);
    // Emptied first so every failure path leaves `entries` empty; it is only filled on full
    // success at the end.
    entries.clear();
    SessionState& s = Session();
    CoreSetOfficeDir(common::CutChars(directory, 255));
    std::vector<std::uint8_t> table;
    std::uint8_t* record = CoreLoadConfiguration(table);
    CoreSetConfig(record);
    if (record == nullptr) return kErrNoConfiguration;

    const std::uint8_t type = SessionMailType();
    if (type == kMailTypeNet) {
        if (int r = AttachOfficeNetWareServer(""); r != 0) return r;
    }
    if (type == kMailTypeSm) {
        const std::uint16_t serverFlags = ConfigView(record).U16(emi::kServiceFlags);
        // If either of the two low service-flag bits is set, the network-drive refusal also covers
        // the system directory, not only the post office directory.
        const bool systemToo = (serverFlags & 0x0003) != 0;
        if (wmcore::wmIsNetworkDrive(SessionPostOfficeDir()) ||
            (systemToo && wmcore::wmIsNetworkDrive(SessionSystemDir())))
            return kErrWorkDirOnNetwork;
    }
    s.postOfficeDir = SessionPostOfficeDir();
    s.ttxDir = CoreTTXDir();
    if (!s.ttxDir.empty()) s.ttxDir = WithSeparator(s.ttxDir);
    s.unsortedDir = SubDir(SessionSystemDir(), kUnsortedSubdir);

    const std::string configDir = WithSeparator(SessionLaunchDir());
    std::error_code ec;
    // The error_code overload never throws; a failing check counts as no companion file.
    s.companionExists = std::filesystem::exists(wmcore::HostPath(configDir + std::string(kCompanionFile)), ec);
    s.companionBlock.clear();
    s.companionDir.clear();
    if (s.companionExists) {
        // On a failed read the block is cleared and the reader's code returned; companionExists
        // stays true and companionDir stays empty.
        if (int r = CoreReadCompanion(configDir, s.companionBlock); r != 0) {
            s.companionBlock.clear();
            return r;
        }
        s.companionDir = WithSeparator(CoreCompanionDir(s.companionBlock));
    }
    if (type == kMailTypeNet && NetwarePath(configDir).empty()) {
        WriteTrace("GetSpousteciPath " + configDir + " neni na siti !");
        // A delivery opening reports 1 here instead of 235, so its callers can tell this case
        // apart.
        return forDelivery ? 1 : kErrNoNetworkPath;
    }
    entries = std::move(table);
    return 0;
}

}  // namespace

SessionState& Session() {
    static SessionState state;
    return state;
}

void ResetSessionState() { Session() = SessionState{}; }

// For example, user id 0x1A2B gives the subdirectory "00001A2B" of the post office directory.
std::string UserMailboxDir(std::string_view postOfficeDir, std::uint32_t userId) {
    return SubDir(postOfficeDir, IntToHex8(userId));
}

int InitPostOffice(std::string_view directory, std::vector<std::uint8_t>& entries) {
    return InitPostOfficeImpl(directory, entries, false);
}

int InitPostOfficeForDelivery(std::string_view directory, std::vector<std::uint8_t>& entries) {
    return InitPostOfficeImpl(directory, entries, true);
}

int InitSessionUser() {
    SessionState& s = Session();
    const std::uint32_t id = CoreUserId();
    const std::string userDir = UserMailboxDir(SessionPostOfficeDir(), id);
    CoreSetUserDir(userDir);
    std::error_code ec;
    const auto host = wmcore::HostPath(userDir);
    // The check is repeated after create_directories, so a directory that already exists, or
    // appears meanwhile, counts as success; otherwise userDir becomes the error file name.
    if (!std::filesystem::is_directory(host, ec)) {
        std::filesystem::create_directories(host, ec);
        if (!std::filesystem::is_directory(host, ec)) {
            SetErrorFileName(userDir);
            return kErrMakeDirectory;
        }
    }
    const std::uint8_t type = SessionMailType();
    const std::uint8_t* record = CoreConfig();
    if (type == kMailTypeNet) {
        // The bindery keeps the full names as text already; no code page lies between.
        CoreSetUserFullName(wmcore::wmLookupUserFullName(CoreUserName()));
        // User 1 skips the NET user list; for others, -1 and -2 map to 160 and 159, and any other
        // nonzero answer to 158.
        if (id != 1) {
            switch (CoreFindNETUser(id)) {
                case 0: break;
                case -1: return kErrNetListMissing;
                case -2: return kErrNetListUnreadable;
                default: return kErrNetUserMissing;
            }
        }
    } else if (type != kMailTypeLan && type != kMailTypeSm) {
        // LAN and SM keep whatever full name the core already holds; every other non-NET type gets
        // an empty one.
        CoreSetUserFullName("");
    }
    if ((type == kMailTypeRm || type == kMailTypeRmv) && record != nullptr)
        CoreSetRMParameter(record + emi::kRmParameterBlock, emi::kRmParameterBlockSize);
    s.supportDir = userDir;
    WriteTrace("SupportPathForDOXHLI: " + userDir);
    return 0;
}

void CloseSession() {
    SessionState& s = Session();
    // The count only matters while a configuration is loaded; while it stays above zero the office
    // remains open for the other openings.
    if (CoreConfig() != nullptr) {
        --s.openCount;
        if (s.openCount > 0) return;
        CoreFreeConfig();
    }
    s.openCount = 0;
    s.companionBlock.clear();
    if (SessionMailType() == kMailTypeNet) wmcore::wmDetachNetWare();
    s.loggedIn = false;
}

std::string GetSessionUserDisplayName() {
    const std::string full = CoreUserFullName();
    const std::string login = CoreUserName();
    // Gives "Full Name (login)", or the login alone when there is no full name, cut to 255
    // characters.
    if (full.empty()) return common::CutChars(login, 255);
    return common::CutChars(full + " (" + login + ")", 255);
}

std::string GetSessionUserSenderAddress() {
    std::string name = CoreUserFullName();
    if (name.empty()) name = CoreUserName();
    std::string office;
    if (const std::uint8_t* record = CoreConfig()) {
        auto v = ConfigView(record);
        // The office part is the full office name (CP852, at most 60 characters), else the short
        // name of at most 8; with no configuration loaded, the result ends in "@".
        office = v.ShortStr(emi::kOfficeFullName, 60, common::CodePage::kCp852);
        if (office.empty()) office = v.ShortStr(emi::kOfficeName, 8);
    }
    return common::CutChars(name + "@" + office, 255);
}

}  // namespace store
