/*
 * Opens the administration's session on a post office in three ways. Each way clears the previous
 * session state and calls the store's office opening (phase one). Once the user is identified and
 * checked, it calls the store's user initialisation (phase two). Only a successful phase two marks
 * the session logged in, installs the entry table and counts the open; for a supervisor it also
 * sets the session record's rights word to 1. All openings and the close hold the recursive
 * session mutex, which lets InitMailVyx call InitMailVyxLoggedUser without deadlocking.
 */
#include "adminlib/admin_session.h"

#include <algorithm>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/assoc.h"
#include "adminlib/core_binding.h"
#include "common/codepage.h"
#include "common/dos_codepage.h"
#include "common/record.h"
#include "outside/wmcore/notify.h"
#include "outside/wmcore/paths.h"
#include "store/io_state.h"
#include "store/office_open.h"
#include "store/password_check.h"

namespace adminlib {
namespace {

// Login failures. 18 covers every lookup result other than 0, 1 and 2.
constexpr int kErrWrongUser = 3, kErrWrongPassword = 4, kErrUserNotInList = 17, kErrUserListRead = 18,
              kErrWrongUserId = 42;
// Mail types as GetMailType reports them.
constexpr std::uint8_t kMailNet = 0, kMailLan = 1, kMailSm = 2, kMailRm = 3, kMailRmv = 4;
// JeEMI100 kinds whose offices are opened through the associated network account.
constexpr int kKindLan = 4, kKindSm = 5;

// Byte offsets in the session record.
constexpr std::size_t kOfficeFlagsHigh = 1043, kConfiguredUserName = 1141, kSupervisorNumber = 13876,
                      kRightsWord = 13887;
constexpr std::uint8_t kSupervisorByNumber = 0x10;  // flag 0x1000 of the office flags word

struct AdminState {
    std::recursive_mutex callMu;
    // Eight hexadecimal digits; replaced when a supervisor opens the office and restored by
    // ResetAdminSession.
    std::string supervisorId = kDefaultSupervisorId;
};
AdminState& State() {
    static AdminState* s = new AdminState;
    return *s;
}

std::span<std::uint8_t> Record() {
    std::uint8_t* p = GetEMIRecord();
    // An absent record gives an empty span, and every caller checks for that before reading or
    // writing.
    return p ? std::span<std::uint8_t>(p, kEmiRecordSize + 4) : std::span<std::uint8_t>();
}

std::string RecordText(std::size_t offset, std::size_t width,
                       common::CodePage cp = common::CodePage::kCp1250) {
    const auto rec = Record();
    return rec.empty() ? std::string() : common::RecordView(rec).ShortStr(offset, width, cp);
}

// The path that opened the record ends with a backslash, so a user's directory is that text followed
// by the identifier.
void EnsureRecordDirBackslash() {
    const auto rec = Record();
    if (rec.empty()) return;
    // rec[0] is the length of the path, with its characters at 1..len. Example: length 5 whose
    // last character is 'X' gets '\\' at index 6 and length 6. An empty path, a full 255-byte one,
    // or one already ending in a separator is left alone.
    const std::uint8_t len = rec[0];
    if (len == 0 || len >= 255 || rec[len] == '\\' || rec[len] == '/') return;
    // A path starting with '/' gets '/', any other gets '\\'.
    rec[len + 1] = rec[1] == '/' ? '/' : '\\';
    rec[0] = static_cast<std::uint8_t>(len + 1);
}

std::string UpperLoginName(std::string_view login) {
    // Cut to 30, upper-cased in CP852 so national letters are upper-cased too, converted back and
    // cut to 30 again.
    const std::string cp852 = common::Utf8ToCp852(common::CutChars(login, 30));
    return common::CutChars(common::Cp852ToUtf8(common::DosUpperCase(cp852)), 30);
}

void ClearForOpen() {
    // Cleared before phase one, so a failed opening leaves neither the record, the notify window
    // nor the logged-in flag of an earlier session.
    SetEMIRecord(nullptr);
    SetNotifyWindow(wmcore::kNoNotifyWindow, 0);
    store::Session().loggedIn = false;
}

void FinishOpen(const Bytes& entries, bool supervisor) {
    SetEntryTable(entries);
    if (supervisor) {
        // The rights word is written only when the record exists.
        if (const auto rec = Record(); !rec.empty()) common::RecordWriter(rec).U32(kRightsWord, 1);
    }
    ++store::Session().openCount;
}

void TraceEnd(int result) {
    Trace("Cely Init: " + std::to_string(result));
    Trace("SupportPath: $" + GetUserMailboxDir() + "$");
}

int SecondPhase(const Bytes& entries, bool supervisor, const char* traceText) {
    const int result = store::InitSessionUser();
    // Traces the given prefix followed by the result; only 0 marks the session logged in and
    // finishes the open.
    Trace(traceText + std::to_string(result));
    store::Session().loggedIn = result == 0;
    if (result == 0) FinishOpen(entries, supervisor);
    return result;
}

bool SameDir(std::string_view a, std::string_view b) {
    // Both directories are normalised, then compared byte by byte with letters folded by
    // std::tolower, so "C:\MAIL" and "c:\mail" match.
    const std::string x = NormalizeDir(a), y = NormalizeDir(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) ==
                      std::tolower(static_cast<unsigned char>(q));
           });
}

}  // namespace

int InitMailVyx(std::string_view directory, std::string_view userName, std::string_view password) {
    auto lock = LockSession();
    // Inputs are cut to the widths used: 255 for the directory, 30 for name and password.
    const std::string dir = common::CutChars(directory, 255);
    const std::string user = common::CutChars(userName, 30), pw = common::CutChars(password, 30);
    Trace("*InitMailVyx start");
    Trace("START INITU");
    Trace("User: $" + user + "$");
    Trace("Password: " + MaskedPassword(pw));
    ClearForOpen();
    const std::string login = UpperLoginName(user);

    Bytes entries;
    int result = store::InitPostOffice(dir, entries);
    Trace("InitMail1 vratil : " + std::to_string(result));
    // A failed phase one is returned as it is, after its end trace.
    if (result != 0) {
        TraceEnd(result);
        return result;
    }
    Trace("Init1 proslo Ok");
    SetSessionUserName(login);
    const std::uint8_t type = GetMailType();
    Trace("Mail Type: " + std::to_string(type));
    bool secondPhase = false;
    switch (type) {
        case kMailLan:
        case kMailSm: {
            Trace("LAN (SM) posta");
            std::string idText;
            const int found = FindLANUser(GetSessionUserName(), idText);
            // The identifier text is hexadecimal; it is stored even when the lookup failed.
            SetSessionUserId(HexStrToInt(idText));
            Trace("LAN UserID=" + IntToHex8(GetSessionUserId()));
            Trace("Vysledek: " + std::to_string(found));
            // Lookup results map as 1 → 3, 2 → 17, any other nonzero → 18.
            if (found == 1)
                result = kErrWrongUser;
            else if (found == 2)
                result = kErrUserNotInList;
            else if (found != 0)
                result = kErrUserListRead;
            else {
                EnsureRecordDirBackslash();
                Trace("Verze4");
                bool accepted = false;
                // The password is checked under the user's 8-digit hexadecimal identifier. A check
                // that runs but rejects the password gives 4.
                result = store::CheckLoginPassword(IntToHex8(GetSessionUserId()), pw, accepted);
                if (result == 0 && !accepted) result = kErrWrongPassword;
                secondPhase = result == 0;
            }
            break;
        }
        case kMailRm:
        case kMailRmv:
            Trace("RM posta");
            // The upper-cased name must equal the configured name at offset 1141 exactly. On a
            // match the office is reopened by InitMailVyxLoggedUser, which runs both phases
            // itself, so secondPhase stays false.
            if (GetSessionUserName() != RecordText(kConfiguredUserName, 30)) {
                result = kErrWrongUser;
            } else {
                result = InitMailVyxLoggedUser(dir);
            }
            break;
        case kMailNet: {
            Trace("NET posta");
            const std::uint32_t id = GetBinderyUserId(GetSessionUserName());
            SetSessionUserId(id);
            // A bindery identifier of 0 means no such user.
            if (id == 0) {
                result = kErrWrongUser;
                break;
            }
            Trace("Bude volana VerifyBinderyObjectPassword");
            if (VerifyBinderyPassword(GetSessionUserName(), pw)) {
                Trace("Dobre");
                secondPhase = true;
            } else {
                Trace("Spatne");
                result = kErrWrongPassword;
            }
            break;
        }
        default:
            // Other mail types need no user check and go straight to phase two.
            secondPhase = true;
            break;
    }
    if (secondPhase) result = SecondPhase(entries, false, "Init2: ");
    TraceEnd(result);
    return result;
}

int InitMailVyxLoggedUser(std::string_view directory) {
    auto lock = LockSession();
    const std::string dir = common::CutChars(directory, 255);
    Trace("*InitMailVyxLoggedUser start");
    Trace("Volano InitMailVyxLoggedUser - MailVyxDir: " + dir);
    ClearForOpen();
    Trace("Ted bude Init1");
    Bytes entries;
    int result = store::InitPostOffice(dir, entries);
    Trace("Init1 skoncil s " + std::to_string(result));
    if (result != 0) {
        // Unlike InitMailVyx, a failure here frees the record.
        FreeEMIRecord();
        return result;
    }
    const std::uint8_t type = GetMailType();
    Trace("?? MailType=" + std::to_string(type) + ", MailVyxRM=3");
    // Only NET and the two RM types qualify; LAN or SM offices give 191.
    if (type != kMailNet && type != kMailRm && type != kMailRmv) {
        FreeEMIRecord();
        return kErrInvalidMailTypeX;
    }
    Trace("User name " + GetSessionUserName());
    // NET takes identifier and name from the network logon; RM types take identifier 1 and the
    // configured name.
    if (type == kMailNet) {
        SetSessionUserId(GetLoggedUserObjectID());
        SetSessionUserName(GetNetworkLoggedUserName());
    } else {
        SetSessionUserId(1);
        SetSessionUserName(RecordText(kConfiguredUserName, 30));
    }
    Trace("User name " + GetSessionUserName());
    // Supervisor by name, or by number: flag 0x10 in byte 1043 set and the number at 13876 equal
    // to the session identifier, e.g. number 5 for user 5.
    bool supervisor = GetSessionUserName() == "SUPERVISOR";
    if (const auto rec = Record(); !rec.empty()) {
        const common::RecordView v(rec);
        supervisor = supervisor || ((v.U8(kOfficeFlagsHigh) & kSupervisorByNumber) != 0 &&
                                    v.U32(kSupervisorNumber) == GetSessionUserId());
        if (supervisor) common::RecordWriter(rec).U32(kRightsWord, 1);
    }
    if (supervisor) {
        // A nested lock, allowed because the mutex is recursive.
        auto lock = LockSession();
        State().supervisorId = IntToHex8(GetSessionUserId());
    }
    Trace("User ID " + IntToHex8(GetSessionUserId()));
    Trace("Ted bude Init2");
    result = store::InitSessionUser();
    Trace("Init2 vraci: " + std::to_string(result));
    Trace("Init2 skoncil s " + std::to_string(result));
    store::Session().loggedIn = result == 0;
    if (result == 0)
        FinishOpen(entries, supervisor);
    else
        FreeEMIRecord();
    Trace("Precetli se prava");
    // The pending I/O result is reset to 0 whatever the result.
    store::SetPendingIOResult(0);
    return result;
}

int InitMailVyxLoggedUserX(std::string_view directory) {
    auto lock = LockSession();
    std::string dir = common::CutChars(directory, 255);
    Trace("*InitMailVyxLoggedUserX start");
    Trace("MailVyxDir: " + dir);
    const int kind = JeEMI100(dir);
    // Other kinds fall back to the logged-on user opening with the same directory.
    if (kind != kKindLan && kind != kKindSm) return InitMailVyxLoggedUser(dir);
    dir = WithSeparator(dir);
    ClearForOpen();
    Bytes entries;
    int result = store::InitPostOffice(dir, entries);
    Trace("InitMail1 vratil : " + std::to_string(result));
    if (result == 0) {
        std::string userId;
        // Without an associated network account the record is freed and 241 returned.
        if (!ValidNTNDSNWUser(dir, userId)) {
            FreeEMIRecord();
            result = kErrMailIsNotInitialized;
        } else {
            Trace("Init1 proslo Ok");
            const std::uint8_t type = GetMailType();
            Trace("Mail Type: " + std::to_string(type));
            std::string login;
            // Results map as 1 → 42, 2 → 17, any other nonzero → 18.
            const int check = CheckAssociatedUser(login, userId);
            if (check == 1)
                result = kErrWrongUserId;
            else if (check == 2)
                result = kErrUserNotInList;
            else if (check != 0)
                result = kErrUserListRead;
            else {
                SetSessionUserId(HexStrToInt(userId));
                EnsureRecordDirBackslash();
                SetSessionUserName(login);
                result = store::InitSessionUser();
                Trace("Init2: " + std::to_string(result));
                store::Session().loggedIn = result == 0;
                if (result == 0) {
                    // Only NET offices get the full name, looked up by login.
                    if (type == kMailNet) SetSessionUserFullName(LookupUserFullName(login));
                    FinishOpen(entries, false);
                }
            }
        }
    }
    TraceEnd(result);
    return result;
}

void DoneMailVyx() {
    auto lock = LockSession();
    Trace("*DoneMailVyx start");
    store::CloseSession();
    Trace("*DoneMailVyx end");
}

bool MailVyxIsReady() {
    Trace("*MailVyxIsReady start");
    // Reports only the logged-in flag; unlike HasSession it does not require a record.
    return store::Session().loggedIn;
}

int SessionOpenCount() {
    return store::Session().openCount;
}

std::string SupervisorId() {
    auto lock = LockSession();
    return State().supervisorId;
}

void ResetAdminSession() {
    auto lock = LockSession();
    State().supervisorId = kDefaultSupervisorId;
    store::ResetSessionState();
    SetEMIRecord(nullptr);
}

std::unique_lock<std::recursive_mutex> LockSession() {
    return std::unique_lock(State().callMu);
}

bool HasSession() {
    return store::Session().loggedIn && GetEMIRecord() != nullptr;
}

int CheckSession(std::string_view officeDir) {
    // An empty officeDir accepts any office; otherwise it must match the launch directory.
    if (!MailVyxIsReady() || GetEMIRecord() == nullptr) return kErrMailIsNotInitialized;
    if (!officeDir.empty() && !SameDir(officeDir, GetLaunchDir())) return kErrMailIsNotInitialized;
    return 0;
}

}  // namespace adminlib
