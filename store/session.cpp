/*
 * Opens a store session in two phases and answers questions about the open one. Each opening
 * clears the core's configuration pointer and notification target, loads the office through
 * InitPostOffice, settles the user's name and id in the core, then runs InitSessionUser. Only a
 * zero result there sets loggedIn and calls FinishOpening. The identity step depends on the
 * office's mail type. The query functions read the record CoreConfig gives and answer their
 * no-session value when it is nil.
 */
#include "store/session.h"

#include "common/codepage.h"
#include "common/dos_codepage.h"
#include "common/record.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/network.h"
#include "store/binding.h"
#include "store/charset.h"
#include "store/io_state.h"
#include "store/local_config.h"
#include "store/office_open.h"
#include "store/password_check.h"
#include "store/session_core.h"
#include "store/session_link.h"
#include "store/text_helpers.h"

namespace store {
namespace {

constexpr int kErrWrongUser = 3;
constexpr int kErrWrongPassword = 4;
constexpr int kErrUserNotInList = 17;
constexpr int kErrUserListRead = 18;
constexpr int kErrWrongUserId = 42;
constexpr int kErrNeedsNameAndPassword = 191;
constexpr int kErrNoAssociatedUser = 241;
constexpr int kNoSession = 255;

constexpr int kOfficeKindLan = 4;
constexpr int kOfficeKindSm = 5;

// Bit of the office flags word that lets the configured supervisor id, not only the name
// SUPERVISOR, give full rights.
constexpr std::uint16_t kFlagSupervisorById = 0x1000;
// The office's Internet domain in its Internet configuration record.
constexpr std::size_t kInternetDomain = 956;

// The span covers the record plus the four-byte rights word that CoreConfig places after it, so
// reads at kEmiRightsWordOffset stay inside it.
common::RecordView ConfigView(const std::uint8_t* record) {
    return common::RecordView(std::span<const std::uint8_t>(record, kEmiRecordSize + 4));
}

void SetRightsWord(std::uint32_t rights) {
    if (std::uint8_t* record = CoreConfig())
        common::RecordWriter(std::span<std::uint8_t>(record, kEmiRecordSize + 4)).U32(kEmiRightsWordOffset, rights);
}

// The RM user name and the post-office directory at the start of the record.
std::string ConfigText(std::size_t offset, std::size_t maxLen) {
    const std::uint8_t* record = CoreConfig();
    return record ? ConfigView(record).ShortStr(offset, maxLen) : std::string();
}

void EnsureConfigDirBackslash() {
    std::uint8_t* record = CoreConfig();
    if (record == nullptr) return;
    // The post-office directory is a length-prefixed string: its length byte at kPostOfficeDir,
    // its characters after it. A separator is appended unless the last character already is one or
    // the length is 255. The separator is '/' when the string begins with '/', else '\'. For
    // example length 7 "F:\MAIL" becomes length 8 "F:\MAIL\".
    const std::uint8_t len = record[emi::kPostOfficeDir];
    const char last = len ? static_cast<char>(record[emi::kPostOfficeDir + len]) : '\0';
    if (len < 255 && last != '\\' && last != '/') {
        record[emi::kPostOfficeDir + len + 1] = record[emi::kPostOfficeDir + 1] == '/' ? '/' : '\\';
        record[emi::kPostOfficeDir] = static_cast<std::uint8_t>(len + 1);
    }
}

// What every successful opening does after its second phase.
void FinishOpening(const std::vector<std::uint8_t>& entries) {
    // Installs in the core the rights entries this opening's InitPostOffice produced. It then
    // copies the kMimeSize MIME bytes from the user's local configuration when it can be read,
    // releasing that copy. Otherwise mimeSettings keeps what it held.
    CoreSetEntryTable(entries);
    SessionState& s = Session();
    ++s.openCount;
    std::uint8_t* rec = nullptr;
    if (DoGetUserLocalConfiguration(&rec) && rec != nullptr) {
        std::copy(rec + lek::kMime, rec + lek::kMime + lek::kMimeSize, s.mimeSettings.begin());
        FreeUserLocalConfig(&rec);
    }
}

// The login name as the user lists hold it: upper case of the national code page.
std::string UpperLoginName(std::string_view login) {
    const std::string cp852 = common::Utf8ToCp852(common::CutChars(login, 30));
    return common::Cp852ToUtf8(UpperCaseNational(cp852));
}

}  // namespace

int IdentifySessionUser(const std::string& dir, const std::string& login, const std::string& pw, bool& secondPhase,
                        const SessionTrace& trace, const std::function<int(const std::string&)>& openLoggedUser) {
    secondPhase = false;
    const std::uint8_t type = SessionMailType();
    trace("Mail Type: " + std::to_string(type));
    switch (type) {
        case kMailTypeNet: {
            trace("NET posta");
            // NET: the bindery id is stored even when it is 0, and 0 ends the opening as a wrong
            // user. The password is checked against the upper-cased login.
            const std::uint32_t id = wmcore::wmGetBinderyUserId(CoreUserName());
            CoreSetUserId(id);
            if (id == 0) return kErrWrongUser;
            trace("Bude volana VerifyBinderyObjectPassword");
            if (!wmcore::wmVerifyBinderyPassword(login, pw)) {
                trace("Spatne");
                return kErrWrongPassword;
            }
            trace("Dobre");
            secondPhase = true;
            return 0;
        }
        case kMailTypeLan:
        case kMailTypeSm: {
            trace("LAN (SM) posta");
            std::string idText;
            // LAN and SM: the id text is stored as the user id before the list's answer is tested.
            // 1 and 2 are refusals, and any other nonzero answer is a list read failure. On 0 the
            // directory gets its separator and the password is checked against the id's hex text.
            const int found = CoreFindLANUser(CoreUserName(), idText);
            CoreSetUserId(HexStrToInt(idText));
            trace("LAN UserID=" + IntToHex8(CoreUserId()));
            trace("Vysledek: " + std::to_string(found));
            if (found == 1) return kErrWrongUser;
            if (found == 2) return kErrUserNotInList;
            if (found != 0) return kErrUserListRead;
            EnsureConfigDirBackslash();
            trace("Verze4");
            bool accepted = false;
            // A nonzero result of CheckLoginPassword is passed on unchanged. Only a zero result
            // with accepted false means a wrong password.
            if (int r = CheckLoginPassword(IntToHex8(CoreUserId()), pw, accepted); r != 0) return r;
            if (!accepted) return kErrWrongPassword;
            secondPhase = true;
            return 0;
        }
        case kMailTypeRm:
        case kMailTypeRmv:
            trace("RM posta");
            // The comparison with the configured name of at most 30 characters is exact, byte for
            // byte.
            if (CoreUserName() == ConfigText(emi::kConfiguredUserName, 30)) return openLoggedUser(dir);
            return kErrWrongUser;
        default:
            secondPhase = true;
            return 0;
    }
}

int InitMailVyx(std::string_view directory, std::string_view loginName, std::string_view password) {
    const std::string dir(common::CutChars(directory, 255));
    const std::string pw(common::CutChars(password, 30));
    WriteTrace("*InitMailVyx start");
    WriteTrace("START INITU");
    WriteTrace("User: $" + std::string(common::CutChars(loginName, 30)) + "$");
    // Cleared before the new office is loaded, so an earlier session's record is not what
    // CoreConfig answers during this opening.
    CoreSetConfig(nullptr);
    CoreClearNotify();
    // Computed from the raw loginName now but made the session user only after the office has
    // loaded.
    const std::string login = UpperLoginName(loginName);

    std::vector<std::uint8_t> entries;
    int result = InitPostOffice(dir, entries);
    WriteTrace("InitMail1 vratil : " + std::to_string(result));
    if (result != 0) return result;

    WriteTrace("Init1 proslo Ok");
    CoreSetUserName(login);
    bool secondPhase = false;
    // Without a second phase, result is IdentifySessionUser's own code, or for the RM configured
    // user the logged-user opening's result.
    result = IdentifySessionUser(dir, login, pw, secondPhase, WriteTrace,
                                 [](const std::string& d) { return InitMailVyxLoggedUser(d); });
    if (secondPhase) {
        result = InitSessionUser();
        WriteTrace("Init2: " + std::to_string(result));
        Session().loggedIn = result == 0;
        if (result == 0) FinishOpening(entries);
    }
    WriteTrace("Cely Init: " + std::to_string(result));
    WriteTrace("SupportPath: $" + SessionUserDir() + "$");
    return result;
}

int InitMailVyxLoggedUser(std::string_view directory) {
    const std::string dir(common::CutChars(directory, 255));
    WriteTrace("*InitMailVyxLoggedUser start");
    WriteTrace("Volano InitMailVyxLoggedUser - MailVyxDir: " + dir);
    CoreSetConfig(nullptr);
    CoreClearNotify();
    WriteTrace("Ted bude Init1");
    std::vector<std::uint8_t> entries;
    int result = InitPostOffice(dir, entries);
    WriteTrace("Init1 skoncil s " + std::to_string(result));
    if (result != 0) {
        CoreFreeConfig();
        return result;
    }
    const std::uint8_t type = SessionMailType();
    WriteTrace("?? MailType=" + std::to_string(type) + ", MailVyxRM=3");
    if (type != kMailTypeNet && type != kMailTypeRm && type != kMailTypeRmv) {
        CoreFreeConfig();
        return kErrNeedsNameAndPassword;
    }
    WriteTrace("User name " + CoreUserName());
    // NET takes id and name from the network's logged-in user. RM and RMV use id 1 and the
    // configured user name.
    if (type == kMailTypeNet) {
        CoreSetUserId(wmcore::wmGetLoggedUserId());
        CoreSetUserName(wmcore::wmGetLoggedUserName());
    } else {
        CoreSetUserId(1);
        CoreSetUserName(ConfigText(emi::kConfiguredUserName, 30));
    }
    WriteTrace("User name " + CoreUserName());
    bool fullRights = false;
    if (std::uint8_t* record = CoreConfig()) {
        auto v = ConfigView(record);
        // Full rights come from the name SUPERVISOR, or from the flag bit together with a
        // configured supervisor id equal to the session id. For example flags 0x1001 with a
        // matching id give full rights whatever the name.
        const bool supervisorById =
            (v.U16(emi::kOfficeFlags) & kFlagSupervisorById) != 0 && v.U32(emi::kSupervisorId) == CoreUserId();
        fullRights = CoreUserName() == "SUPERVISOR" || supervisorById;
        if (fullRights) SetRightsWord(1);
    }
    WriteTrace("User ID " + IntToHex8(CoreUserId()));
    WriteTrace("Ted bude Init2");
    result = InitSessionUser();
    WriteTrace("Init2 vraci: " + std::to_string(result));
    WriteTrace("Init2 skoncil s " + std::to_string(result));
    Session().loggedIn = result == 0;
    if (result == 0) {
        FinishOpening(entries);
        // The core forms the rights word from the entry table; the network's supervisor keeps full rights.
        if (fullRights) SetRightsWord(1);
    } else {
        CoreFreeConfig();
    }
    WriteTrace("Precetli se prava");
    // Clears the pending I/O result whatever the opening returned.
    SetPendingIOResult(0);
    return result;
}

int InitMailVyxLoggedUserX(std::string_view directory) {
    std::string dir(common::CutChars(directory, 255));
    WriteTrace("*InitMailVyxLoggedUserX start");
    WriteTrace("MailVyxDir: " + dir);
    // Only LAN and SM offices take the associated-user path. Other kinds are passed the directory
    // as given, before the separator below is added.
    const int kind = CoreClassifyOffice(dir);
    if (kind != kOfficeKindLan && kind != kOfficeKindSm) return InitMailVyxLoggedUser(dir);
    dir = WithSeparator(dir);
    CoreSetConfig(nullptr);
    CoreClearNotify();
    std::vector<std::uint8_t> entries;
    int result = InitPostOffice(dir, entries);
    WriteTrace("InitMail1 vratil : " + std::to_string(result));
    if (result != 0) return result;

    std::string userId;
    // Without a user id tied to the directory the opening is undone. The open count is lowered and
    // held at zero, and the configuration is freed once the count reaches zero.
    if (!ValidNTNDSNWUser(dir, userId)) {
        if (CoreConfig() != nullptr) {
            SessionState& s = Session();
            --s.openCount;
            if (s.openCount <= 0) {
                s.openCount = 0;
                CoreFreeConfig();
            }
        }
        return kErrNoAssociatedUser;
    }
    WriteTrace("Init1 proslo Ok");
    const std::uint8_t type = SessionMailType();
    WriteTrace("Mail Type: " + std::to_string(type));
    std::string login;
    // 1 becomes a wrong user id, 2 a user missing from the list, and any other nonzero answer a
    // list read failure. On 0 the check also supplies the login name.
    const int check = CoreCheckAssociatedUser(login, userId);
    if (check == 1) result = kErrWrongUserId;
    else if (check == 2) result = kErrUserNotInList;
    else if (check != 0) result = kErrUserListRead;
    else {
        CoreSetUserId(HexStrToInt(userId));
        EnsureConfigDirBackslash();
        CoreSetUserName(login);
        result = InitSessionUser();
        WriteTrace("Init2: " + std::to_string(result));
        Session().loggedIn = result == 0;
        if (result == 0) {
            // After a successful second phase, a non-NET office repeats the LAN lookup and ignores
            // both its answer and its id text. A NET office instead takes the full name from the
            // bindery.
            if (type != kMailTypeNet) {
                std::string ignored;
                CoreFindLANUser(CoreUserName(), ignored);
            } else {
                CoreSetUserFullName(wmcore::wmLookupUserFullName(CoreUserName()));
            }
            FinishOpening(entries);
        }
    }
    WriteTrace("Cely Init: " + std::to_string(result));
    WriteTrace("SupportPath: $" + SessionUserDir() + "$");
    return result;
}

void DoneMailVyx() {
    WriteTrace("*DoneMailVyx start");
    CloseSession();
    WriteTrace("*DoneMailVyx end");
}

int GetMyUserInfo(MyUserInfo& info) {
    WriteTrace("*GetMyUserInfo start");
    const std::uint8_t* record = CoreConfig();
    if (record == nullptr) return kNoSession;
    auto v = ConfigView(record);
    info.loginName = common::CutChars(CoreUserName(), 30);
    info.fullName = common::CutChars(CoreUserFullName(), 127);
    info.userId = CoreUserId();
    info.officeName = v.ShortStr(emi::kOfficeName, 8);
    info.officeFullName = v.ShortStr(emi::kOfficeFullName, 60, common::CodePage::kCp852);
    WriteTrace("*GetMyUserInfo end");
    return 0;
}

std::uint32_t GetMailRights() {
    WriteTrace("*GetMailRights start");
    const std::uint8_t* record = CoreConfig();
    WriteTrace("*GetMailRights extGEM=" + std::to_string(reinterpret_cast<std::uintptr_t>(record)));
    const std::uint32_t rights = record ? ConfigView(record).U32(kEmiRightsWordOffset) : 0;
    WriteTrace("*GetMailRights end Prava=" + IntToHex8(rights));
    return rights;
}

bool EMIIsPOP3EMI() {
    const std::uint8_t* record = CoreConfig();
    if (record == nullptr) return false;
    auto v = ConfigView(record);
    // Both eight-byte fields are compared as raw bytes without code-page conversion, and both must
    // match.
    return v.ShortStr(emi::kOwnUserList, 8, common::CodePage::kRaw) == "EXTENDED" &&
           v.ShortStr(emi::kFixedSenderId, 8, common::CodePage::kRaw) == "EEEEEEEE";
}

std::string GetUserInternetAddress(std::string_view userId) {
    WriteTrace("*GetUserInternetAddress start");
    std::string address;
    WriteTrace("*GetInternetAddressesForUser in");
    const std::vector<std::string> list = GetInternetAddressesForUser(common::CutChars(userId, 8));
    WriteTrace("*GetInternetAddressesForUser out");
    if (!list.empty()) address = common::CutChars(list.front(), 255);
    WriteTrace("*DisposeCStringList in");
    WriteTrace("*DisposeCStringList out");
    std::vector<std::uint8_t> inet;
    if (address.find('@') == std::string::npos && ReadInternetConfigCore(inet) == 0 && inet.size() >= kInternetDomain + 1)
        address = common::CutChars(address + "@" + common::RecordView(inet).ShortStr(kInternetDomain, 255), 255);
    WriteTrace("*GetUserInternetAddress end A=" + address);
    return address;
}

}  // namespace store
