#include "adminlib/admin_session.h"

#include <algorithm>
#include <cstring>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/assoc.h"
#include "adminlib/core_binding.h"
#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/dos_codepage.h"
#include "common/record.h"
#include "outside/wmcore/notify.h"
#include "outside/wmcore/paths.h"
#include "store/errors.h"
#include "store/io_state.h"
#include "store/office_config.h"
#include "store/office_open.h"
#include "store/password_check.h"
#include "store/x400.h"

namespace adminlib {
namespace {

constexpr int kErrWrongUser = 3, kErrWrongPassword = 4, kErrUserNotInList = 17, kErrUserListRead = 18,
              kErrWrongUserId = 42;
constexpr std::uint8_t kMailNet = 0, kMailLan = 1, kMailSm = 2, kMailRm = 3, kMailRmv = 4;
constexpr int kKindLan = 4, kKindSm = 5;

constexpr std::size_t kOfficeName = 1024, kOfficeFlagsHigh = 1043, kConfiguredUserName = 1141,
                      kOfficeFullName = 1337, kSupervisorNumber = 13876, kRightsWord = 13887;
constexpr std::uint8_t kSupervisorByNumber = 0x10;  // flag 0x1000 of the office flags word

constexpr std::size_t kListHeader = 122, kListCount = 120, kListRecord = 72;

struct AdminState {
    std::recursive_mutex callMu;
    std::string supervisorId = kDefaultSupervisorId;
};
AdminState& State() {
    static AdminState* s = new AdminState;
    return *s;
}

std::span<std::uint8_t> Record() {
    std::uint8_t* p = GetEMIRecord();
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
    const std::uint8_t len = rec[0];
    if (len == 0 || len >= 255 || rec[len] == '\\' || rec[len] == '/') return;
    rec[len + 1] = rec[1] == '/' ? '/' : '\\';
    rec[0] = static_cast<std::uint8_t>(len + 1);
}

std::string UpperLoginName(std::string_view login) {
    const std::string cp852 = common::Utf8ToCp852(common::CutChars(login, 30));
    return common::CutChars(common::Cp852ToUtf8(common::DosUpperCase(cp852)), 30);
}

void ClearForOpen() {
    SetEMIRecord(nullptr);
    SetNotifyWindow(wmcore::kNoNotifyWindow, 0);
    store::Session().loggedIn = false;
}

void FinishOpen(const Bytes& entries, bool supervisor) {
    SetEntryTable(entries);
    if (supervisor) {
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
    Trace(traceText + std::to_string(result));
    store::Session().loggedIn = result == 0;
    if (result == 0) FinishOpen(entries, supervisor);
    return result;
}

bool SameDir(std::string_view a, std::string_view b) {
    const std::string x = NormalizeDir(a), y = NormalizeDir(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) ==
                      std::tolower(static_cast<unsigned char>(q));
           });
}

// A list file of the store outside the configuration directory (122-byte header, 72-byte records):
// 0 (none when missing) or 18.
int ReadListFile(const std::string& storePath, std::vector<AccountEntry>& entries) {
    entries.clear();
    const auto path = wmcore::HostPath(storePath);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    const auto bytes = common::ReadFileBytes(path);
    if (!bytes || bytes->size() < kListHeader) return kErrUserListRead;
    const common::RecordView v(*bytes);
    const std::size_t count = v.U16(kListCount);
    if (bytes->size() != kListHeader + count * kListRecord) return kErrUserListRead;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t off = kListHeader + i * kListRecord;
        entries.push_back(
            {v.ShortStr(off, 30, common::CodePage::kCp852), v.ShortStr(off + 31, 8, common::CodePage::kCp852),
             v.ShortStr(off + 40, 30, common::CodePage::kCp852), static_cast<char>(v.U8(off + 71))});
    }
    return 0;
}

}  // namespace

int InitMailVyx(std::string_view directory, std::string_view userName, std::string_view password) {
    auto lock = LockSession();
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
            SetSessionUserId(HexStrToInt(idText));
            Trace("LAN UserID=" + IntToHex8(GetSessionUserId()));
            Trace("Vysledek: " + std::to_string(found));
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
                result = store::CheckLoginPassword(IntToHex8(GetSessionUserId()), pw, accepted);
                if (result == 0 && !accepted) result = kErrWrongPassword;
                secondPhase = result == 0;
            }
            break;
        }
        case kMailRm:
        case kMailRmv:
            Trace("RM posta");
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
        FreeEMIRecord();
        return result;
    }
    const std::uint8_t type = GetMailType();
    Trace("?? MailType=" + std::to_string(type) + ", MailVyxRM=3");
    if (type != kMailNet && type != kMailRm && type != kMailRmv) {
        FreeEMIRecord();
        return kErrInvalidMailTypeX;
    }
    Trace("User name " + GetSessionUserName());
    if (type == kMailNet) {
        SetSessionUserId(GetLoggedUserObjectID());
        SetSessionUserName(GetNetworkLoggedUserName());
    } else {
        SetSessionUserId(1);
        SetSessionUserName(RecordText(kConfiguredUserName, 30));
    }
    Trace("User name " + GetSessionUserName());
    bool supervisor = GetSessionUserName() == "SUPERVISOR";
    if (const auto rec = Record(); !rec.empty()) {
        const common::RecordView v(rec);
        supervisor = supervisor || ((v.U8(kOfficeFlagsHigh) & kSupervisorByNumber) != 0 &&
                                    v.U32(kSupervisorNumber) == GetSessionUserId());
        if (supervisor) common::RecordWriter(rec).U32(kRightsWord, 1);
    }
    if (supervisor) {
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
    store::SetPendingIOResult(0);
    return result;
}

int InitMailVyxLoggedUserX(std::string_view directory) {
    auto lock = LockSession();
    std::string dir = common::CutChars(directory, 255);
    Trace("*InitMailVyxLoggedUserX start");
    Trace("MailVyxDir: " + dir);
    const int kind = JeEMI100(dir);
    if (kind != kKindLan && kind != kKindSm) return InitMailVyxLoggedUser(dir);
    dir = WithSeparator(dir);
    ClearForOpen();
    Bytes entries;
    int result = store::InitPostOffice(dir, entries);
    Trace("InitMail1 vratil : " + std::to_string(result));
    if (result == 0) {
        std::string userId;
        if (!ValidNTNDSNWUser(dir, userId)) {
            FreeEMIRecord();
            result = kErrMailIsNotInitialized;
        } else {
            Trace("Init1 proslo Ok");
            const std::uint8_t type = GetMailType();
            Trace("Mail Type: " + std::to_string(type));
            std::string login;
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
                    // No NetWare full names on this network: a NET user keeps the empty full name.
                    if (type == kMailNet) SetSessionUserFullName("");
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
    if (!MailVyxIsReady() || GetEMIRecord() == nullptr) return kErrMailIsNotInitialized;
    if (!officeDir.empty() && !SameDir(officeDir, GetLaunchDir())) return kErrMailIsNotInitialized;
    return 0;
}

int GetLocalUserList(std::vector<AccountEntry>& users) {
    Trace("*GetLocalUserList start");
    return ReadAccountList("MVYX.ACC", users);
}

int GetPostBoxUserList(std::vector<AccountEntry>& users) {
    Trace("*GetPostBoxUserList start");
    const int r = ReadAccountList("MVYX.SES", users);
    store::SetPendingIOResult(0);
    return r;
}

int GetExternalUserList(std::string_view officeName, std::vector<AccountEntry>& users) {
    Trace("*GetExternalUserList start");
    users.clear();
    const std::string name = common::CutChars(officeName, 8);
    if (name.empty() || name.find_first_of("\\/:*?.") != std::string::npos) return kErrUserListRead;
    return ReadListFile(GetOfficeSystemDir() + name + ".SEV", users);
}

int GetExportList(std::vector<ExportListInfo>& lists) {
    Trace("*GetExportList start");
    lists.clear();
    const std::string system = GetOfficeSystemDir();
    if (system.empty()) return 0;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(wmcore::HostPath(system), ec)) {
        if (entry.is_directory(ec)) continue;
        const std::string file = entry.path().filename().string();
        const std::size_t dot = file.find('.');
        if (dot != std::string::npos && dot > 0 && store::ShortUpperCase(file.substr(dot)) == ".SEE")
            names.push_back(file.substr(0, dot));
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string title;
        std::vector<ExportEntry> entries;
        if (const int r = ReadExportList(name, title, entries); r != 0) return r;
        lists.push_back({name, title});
    }
    return 0;
}

std::string X400Address2String(const std::vector<std::uint8_t>& record, bool withPersonalName) {
    Trace("*X400Address2String start");
    return store::X400Address2String(record, withPersonalName);
}

bool String2X400Address(std::string_view text, std::vector<std::uint8_t>& record) {
    Trace("*String2X400Address start");
    record.assign(2821, 0);
    return store::String2X400Address(text, record);
}

std::string Err2String(int code) {
    Trace("*Err2String start for Err=" + std::to_string(code));
    return store::ErrorText(static_cast<std::int16_t>(code));
}

std::string GetExtendedErrorInfo() {
    Trace("*GetExtendedErrorInfo start");
    const std::string text = GetExtendedErrorInfoCore();
    Trace("ExtendedErrorInfo=" + text);
    SetExtendedErrorInfoCore("");
    return text;
}

void SetExtendedErrorInfo(std::string_view text) {
    SetExtendedErrorInfoCore(text);
}

unsigned char* NewStrX(std::string_view text) {
    Trace("*NewStrX start for " + common::Cp1250ToUtf8(text));
    unsigned char* p = nullptr;
    if (!text.empty()) {
        unsigned char shortString[256];
        const std::size_t len = std::min<std::size_t>(text.size(), 255);
        shortString[0] = static_cast<unsigned char>(len);
        std::memcpy(shortString + 1, text.data(), len);
        p = NewHeapString(shortString);
    }
    Trace("*NewStrX end " + std::to_string(reinterpret_cast<std::uintptr_t>(p)));
    return p;
}

void DisposeStrX(unsigned char*& heapString) {
    if (heapString)
        Trace("*DisposeStrX start " + std::to_string(reinterpret_cast<std::uintptr_t>(heapString)) + "/" +
              common::Cp1250ToUtf8(ReadHeapString(heapString)));
    else
        Trace("*DisposeStrX start for P=nil");
    DisposeHeapString(heapString);
    heapString = nullptr;
    Trace("*DisposeStrX end");
}

int JeEMI100(std::string_view directory) {
    Trace("*JeEMI100 start");
    const int kind = store::ReadEMIKind(common::CutChars(directory, 255));
    Trace("*JeEMI100 end " + std::to_string(kind));
    return kind;
}

int GetOfficeNameAndFullName(std::string_view directory, std::string& name, std::size_t nameMax,
                             std::string& fullName, std::size_t fullNameMax) {
    Trace("*GetOfficeNameAndFullName in");
    int result = 0;
    auto take = [&](const common::RecordView& v) {
        name = common::CutChars(v.ShortStr(kOfficeName, 8), nameMax);
        fullName = common::CutChars(v.ShortStr(kOfficeFullName, 60, common::CodePage::kCp852), fullNameMax);
    };
    if (MailVyxIsReady()) {
        // An open session keeps its office: the other record is read beside it.
        Bytes record, table;
        result = ReadEMIConfigurationCore(directory, record, table) ? 0 : 2;
        if (result == 0) take(common::RecordView(record));
    } else {
        Bytes entries;
        result = store::InitPostOffice(common::CutChars(directory, 255), entries);
        if (result == 0) {
            take(common::RecordView(Record()));
            store::CloseSession();
        }
    }
    Trace("*GetOfficeNameAndFullName out");
    return result;
}

}  // namespace adminlib
