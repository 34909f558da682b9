/*
 * Wraps each store-core operation the administration uses in a thin routine that cuts UTF-8 texts
 * to the widths the core takes, and converts or copies what comes back. Result blocks the core
 * allocates (office records and entries, X.400 and Internet records, alias lists) are copied into
 * vectors or strings and freed on the core heap before returning. The configuration record reached
 * through GetEMIRecord is the exception and stays in the core. Session and directory accessors
 * pass straight through, some normalizing the directory first. Alias and address words are merged
 * using the case-insensitive list helpers defined near the end.
 */
#include "adminlib/core_binding.h"

#include <algorithm>
#include <cstring>

#include "adminlib/admin_log.h"
#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/aliases.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/core_extras.h"
#include "outside/wmcore/counterpart_core.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/notify.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_lists.h"
#include "outside/wmcore/user_password.h"
#include "store/binding.h"
#include "store/address_chain.h"
#include "store/file_helpers.h"

namespace adminlib {
namespace {

// Cuts to at most `width` characters, so an over-long text reaches the core shortened rather than
// rejected.
std::string Cut(std::string_view text, std::size_t width) {
    return common::CutChars(text, width);
}

// Copy-out: the core's block becomes the caller's bytes and goes back to the core at once.
std::optional<Bytes> TakeCoreBlock(std::uint8_t* block, std::size_t size) {
    // A null block gives no value and nothing is freed; otherwise the copy is made before the
    // free, so `size` must not exceed what the core allocated.
    if (!block) return std::nullopt;
    Bytes copy(block, block + size);
    wmcore::wmFreeMem(block);
    return copy;
}

bool SameText(std::string_view a, std::string_view b) {
    // Lengths are compared first; casting to unsigned char keeps negative char values out of
    // std::tolower, whose argument must fit unsigned char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool ReadEMIConfigurationCore(std::string_view dir, Bytes& record, Bytes& table) {
    // The record is sized to 13887 zero bytes before the core fills it, so the caller gets a
    // full-length buffer even when the read fails.
    record.assign(kEmiRecordSize, 0);
    table.clear();
    // An empty dir means the launch directory as the core reports it; any other dir is cut to 255
    // characters and normalized first.
    const std::string from = dir.empty() ? wmcore::wmGetLaunchDir() : wmcore::wmNormalizeDir(Cut(dir, 255));
    return wmcore::ReadEMIConfigurationCore(from, record.data(), table) == 0;
}

bool WriteEMIConfigurationCore(const std::uint8_t* record, const Bytes& table, int copy) {
    // Only whole 6-byte entries are counted (a 13-byte table counts 2). Above the core's maximum
    // the write is refused before anything reaches the core, which also keeps the 16-bit cast
    // below exact.
    const std::size_t count = table.size() / kRightsEntrySize;
    if (count > wmcore::kMaxRightsEntries) return false;
    // An empty table goes to the core as a null pointer with count 0.
    return wmcore::WriteEMIConfigurationCore(record, table.empty() ? nullptr : table.data(),
                                             static_cast<std::uint16_t>(count), copy);
}

int LoadEMIConfigurationCore(Bytes& table) {
    return store::LoadConfigurationCore(table);
}

int RefreshEMI() {
    // The traces bracket the core call, so a log shows whether the refresh returned.
    Trace("RefreshEMI in");
    const int r = wmcore::wmRefreshEMI();
    Trace("RefreshEMI out");
    return r;
}

std::uint8_t* GetEMIRecord() {
    return wmcore::wmGetEMIPointer();
}
void SetEMIRecord(std::uint8_t* record) {
    wmcore::wmSetEMIPointer(record);
}
void FreeEMIRecord() {
    wmcore::wmSetEMIPointer(nullptr);
}

void SetEntryTable(const Bytes& table) {
    // The count is capped at 65535 to fit the core's 16-bit count; for example 400000 bytes give
    // 66666 entries, passed as 65535.
    wmcore::wmSetEntryTable(
        table.empty() ? nullptr : table.data(),
        static_cast<std::uint16_t>(std::min<std::size_t>(table.size() / kRightsEntrySize, 65535)));
}

std::optional<Bytes> ReadOfficeRecord(std::string_view fileName) {
    auto r = store::ReadOfficeRecord(Cut(fileName, 12));
    if (!r) return std::nullopt;
    // The store's result is moved into the caller's Bytes rather than copied.
    return Bytes(std::move(*r));
}

std::optional<Bytes> ReadOfficeIdRecord(std::string_view officeId) {
    return TakeCoreBlock(wmcore::wmReadOfficeIdRecord(Cut(officeId, 8)), kOfficeIdRecordSize);
}

std::optional<Bytes> ReadOfficeEntries(std::string_view officeId) {
    std::uint32_t count = 0;
    std::uint8_t* block = wmcore::wmReadOfficeEntries(Cut(officeId, 8), &count);
    // The copied length is the entry count times 5, so 12 entries copy 60 bytes.
    return TakeCoreBlock(block, static_cast<std::size_t>(count) * kOfficeEntrySize);
}

bool ReadOfficePasswordFile(std::string_view fileName, std::string& password) {
    return wmcore::wmReadOfficePasswordFile(Cut(fileName, 12), password);
}

bool WriteOfficePasswordFile(std::string_view fileName, std::string_view password) {
    // The password is cut to 8 characters, so a longer password is stored truncated.
    return wmcore::wmWriteOfficePasswordFile(Cut(fileName, 12), Cut(password, 8));
}

int RequestConnectionCore(std::string_view officeId) {
    return wmcore::wmRequestConnection(Cut(officeId, 8));
}

bool WriteUserPassword(std::string_view password, std::string_view userDir, std::string_view userId) {
    // The password is cut to 30 characters and encoded in code page 1250, exactly as
    // VerifyUserPassword does, so both sides handle the same bytes.
    return wmcore::WriteUserPassword(common::EncodeText(Cut(password, 30), common::CodePage::kCp1250),
                                     Cut(userDir, 255), Cut(userId, 8));
}

int VerifyUserPassword(std::string_view password, std::string_view userDir, std::string_view userId) {
    // Any result other than correct or file-missing, including codes not listed here, becomes 3.
    switch (wmcore::wmVerifyPassword(common::EncodeText(Cut(password, 30), common::CodePage::kCp1250),
                                     Cut(userDir, 255), Cut(userId, 8))) {
        case wmcore::kPasswordCorrect:
            return 0;
        case wmcore::kPasswordFileMissing:
            return 2;
        default:
            return 3;
    }
}

int FindLANUser(std::string_view loginName, std::string& userIdText) {
    return wmcore::wmFindLANUser(Cut(loginName, 30), userIdText, 0);
}

int FindUserInUserList(std::uint32_t userId) {
    return wmcore::wmFindNETUser(userId);
}

int CheckAssociatedUser(std::string& loginName, std::string_view userId) {
    return wmcore::wmCheckAssociatedUser(loginName, Cut(userId, 8), 0);
}

int GetUserX400RecordCore(std::string_view userId, Bytes& record) {
    // The record is cleared first, so a failed call leaves it empty. A block that comes back with
    // a nonzero code is still copied, and the core's code is returned unchanged.
    record.clear();
    std::uint8_t* block = nullptr;
    const int r = wmcore::wmGetUserX400Record(Cut(userId, 8), &block);
    if (auto copy = TakeCoreBlock(block, wmcore::kX400RecordSize)) record = std::move(*copy);
    return r;
}

int ReadInternetConfigCore(Bytes& record) {
    // Same pattern as the X.400 read: cleared first, block copied and freed if present, core code
    // returned as is.
    record.clear();
    std::uint8_t* block = nullptr;
    const int r = wmcore::wmReadInternetConfig(&block);
    if (auto copy = TakeCoreBlock(block, wmcore::kInternetConfigSize)) record = std::move(*copy);
    return r;
}

std::string GetCoreText(std::uint8_t number) {
    return wmcore::wmGetCoreText(number);
}
std::string GetCoreText2(std::uint8_t number) {
    return wmcore::wmGetCoreText2(number);
}

std::uint32_t CoreChecksum(const void* buffer, std::uint32_t length, std::uint32_t start) {
    // The core takes length and start by address; these are local copies, so the caller's values
    // never change.
    return wmcore::wmCoreChecksum(buffer, &length, &start);
}

std::vector<std::string> GetAliasList(std::string_view userId) {
    std::vector<std::string> out;
    char* block = wmcore::wmGetAliasList(Cut(userId, 8));
    if (!block) return out;
    // The core's list is a run of NUL-terminated CP1250 texts ended by an empty one; for example
    // "a\0bc\0\0" yields {"a","bc"}, each converted to UTF-8.
    for (const char* p = block; *p; p += std::strlen(p) + 1) out.push_back(common::Cp1250ToUtf8(p));
    wmcore::wmFreeMem(block);
    return out;
}

bool SetAliasList(std::string_view userId, const std::vector<std::string>& aliases) {
    std::string block;
    for (const auto& a : aliases)
        if (!a.empty()) block += common::Utf8ToCp1250(a) + '\0';
    // This NUL closes the list; an empty vector therefore sends only the terminator.
    block += '\0';
    return wmcore::wmSetAliasList(Cut(userId, 8), block.c_str()) == 0;
}

std::string GetUserAddressText(std::string_view userId) {
    return wmcore::wmGetUserAddressText(Cut(userId, 8));
}

std::vector<std::string> GetUserInternetAliasList(std::string_view userId) {
    std::vector<std::string> list = GetAliasList(userId);
    const std::string text = GetUserAddressText(userId);
    std::string word;
    // Skipping empty words makes runs of separators such as ", " harmless. For example, aliases
    // {"Sales"} and text "sales, info" give {"Sales","info"}.
    auto flush = [&] {
        if (!word.empty() && FindPCharListItem(list, word) < 0) AddPCharListItem(list, word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',')
            flush();
        else
            word += c;
    }
    // This flush catches the last word, which has no separator after it.
    flush();
    return list;
}

std::vector<std::string> ReadDomains(std::string_view name) {
    return wmcore::wmGetDomains(name);
}
bool WriteDomains(std::string_view name, const std::vector<std::string>& domains) {
    return wmcore::wmSetDomains(name, domains);
}
std::vector<std::pair<std::string, std::vector<std::string>>> ReadAllDomains() {
    return wmcore::wmGetAllDomains();
}

std::uint8_t SetFileCodingA(std::uint8_t mode) {
    return wmcore::wmSetFileCodingA(mode);
}
std::uint8_t GetFileCodingA() {
    return wmcore::wmGetFileCodingA();
}
std::uint8_t SetFileCodingB(std::uint8_t mode) {
    return wmcore::wmSetFileCodingB(mode);
}
std::uint8_t GetFileCodingB() {
    return wmcore::wmGetFileCodingB();
}
void SetFileCodingKeyA(std::string_view key, std::uint32_t number) {
    wmcore::wmSetFileCodingKeyA(key, number);
}
void SetFileCodingKeyB(std::string_view key, std::uint32_t number) {
    wmcore::wmSetFileCodingKeyB(key, number);
}

std::uint8_t GetMailType() {
    return wmcore::wmGetMailType();
}
std::string GetSessionUserName() {
    return wmcore::wmGetUserName();
}
void SetSessionUserName(std::string_view name) {
    wmcore::wmSetUserName(Cut(name, 30));
}
std::string GetSessionUserFullName() {
    return wmcore::wmGetUserFullName();
}
void SetSessionUserFullName(std::string_view name) {
    // Unlike the user name, the full name is passed to the core uncut.
    wmcore::wmSetUserFullName(name);
}
std::uint32_t GetSessionUserId() {
    return wmcore::wmGetUserId();
}
void SetSessionUserId(std::uint32_t id) {
    wmcore::wmSetUserId(id);
}
std::string GetUserMailboxDir() {
    return wmcore::wmGetUserDir();
}
std::string GetLaunchDir() {
    return wmcore::wmGetLaunchDir();
}
void SetLaunchDir(std::string_view dir) {
    // The launch directory is cut, normalized and stored through the core's office-directory
    // setter.
    wmcore::wmSetOfficeDir(wmcore::wmNormalizeDir(Cut(dir, 255)));
}
std::string GetOfficeSystemDir() {
    return wmcore::wmGetSystemDir();
}
void SetOfficeSystemDir(std::string_view dir) {
    wmcore::wmSetSystemDir(wmcore::wmNormalizeDir(Cut(dir, 255)));
}
std::string GetPostOfficeDir() {
    return wmcore::wmGetPostOfficeDir();
}
void SetPostOfficeDir(std::string_view dir) {
    // The post-office and mailboxes directories are cut but not normalized, unlike the system
    // directory.
    wmcore::wmSetPostOfficeDir(Cut(dir, 255));
}
void SetMailboxesDir(std::string_view dir) {
    wmcore::wmSetMailboxesDir(Cut(dir, 255));
}

std::string GetMailboxesDir() {
    const std::string dir = wmcore::wmGetMailboxesDir();
    Trace("GetSchrankyPath=" + dir);
    return dir;
}

std::string GetArchiveDir() {
    return wmcore::wmGetArchiveDir();
}
std::string GetArchiveDir2() {
    return wmcore::wmGetArchiveDir2();
}
std::string GetTeletextDir() {
    return wmcore::wmGetTTXDir();
}
std::string GetDosPath(std::string_view path) {
    return wmcore::wmTranslatePath(Cut(path, 255));
}
std::string NormalizeDir(std::string_view dir) {
    return wmcore::wmNormalizeDir(Cut(dir, 255));
}
bool CheckDirectoryAccess(std::string_view dir) {
    return wmcore::wmIsNetworkDrive(Cut(dir, 255));
}
std::string GetExtendedErrorInfoCore() {
    return wmcore::LastErrorFileName();
}
void SetExtendedErrorInfoCore(std::string_view text) {
    wmcore::wmSetErrorFileName(Cut(text, 255));
}
void SetNotifyWindow(std::intptr_t window, std::uint16_t message) {
    wmcore::wmSetNotifyWindow(window, message);
}
std::intptr_t GetNotifyWindow() {
    return wmcore::wmGetNotifyWindow();
}
std::uint16_t GetNotifyMessage() {
    return wmcore::wmGetNotifyMessage();
}
void SetUserMailboxDir(std::string_view dir) {
    wmcore::wmSetUserDir(Cut(dir, 255));
}
std::string GetLaunchDirStr() {
    return wmcore::wmGetLaunchDir();
}
void SetRMParameter(std::string_view text) {
    wmcore::wmSetRMParameter(Cut(text, 255));
}

int AddAddressToAddressListCore(const wmcore::TMailVyxAddress& record, wmcore::TMailVyxAddress*& list) {
    return store::AddAddressToList(&record, list);
}

void FreeAddressList(wmcore::TMailVyxAddress*& list, bool deep) {
    store::FreeAddressList(list, deep);
}

void AddPCharListItem(std::vector<std::string>& list, std::string_view text) {
    list.emplace_back(text);
}

int FindPCharListItem(const std::vector<std::string>& list, std::string_view text) {
    // Linear, case-insensitive search where the first match wins, so duplicates report the lower
    // index.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i], text)) return static_cast<int>(i);
    return -1;
}

void DisposePCharList(std::vector<std::string>& list) {
    // Swapping with an empty vector also releases the capacity, which clear() would keep.
    std::vector<std::string>().swap(list);
}

void SetSessionOption(int option) {
    wmcore::wmResetLibraryState(option);
}

std::string GetNetwarePath(std::string_view path) {
    // Converts a UNC path into server/volume:rest form; for example "\\srv\sys\mail\po" becomes
    // "srv/sys:mail\po". Only the first two backslashes after the server are replaced.
    const std::string unc = wmcore::wmNetPath(Cut(path, 255));
    Trace("NetwarePath po wmNetPath " + unc);
    // A path not starting with two backslashes gives empty text.
    if (unc.size() < 2 || unc[0] != '\\' || unc[1] != '\\') return {};
    std::string rest = unc.substr(2);
    const std::size_t slash = rest.find('\\');
    const std::string server =
        rest.substr(0, std::min<std::size_t>(slash == std::string::npos ? rest.size() : slash, 49));
    Trace("NetwarePath ServerName \"" + server + "\"");
    // A server the core does not know as NetWare gives empty text.
    if (!wmcore::wmNetWareServerKnown(server)) return {};
    if (const std::size_t a = rest.find('\\'); a != std::string::npos) {
        rest[a] = '/';
        if (const std::size_t b = rest.find('\\', a + 1); b != std::string::npos) rest[b] = ':';
    }
    return rest;
}

std::string GetConfiguredNetWareServer() {
    const std::uint8_t* record = GetEMIRecord();
    if (!record) return {};
    // The first 255-character text at offset 0 of the loaded record is read, and the server is the
    // part before its first '/'.
    const std::string dir =
        common::RecordView(std::span<const std::uint8_t>(record, kEmiRecordSize)).ShortStr(0, 255);
    const std::size_t slash = dir.find('/');
    // No loaded record or no slash gives empty text.
    return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

bool wmNetWareServerKnown(std::string_view serverName) {
    return wmcore::wmNetWareServerKnown(Cut(serverName, 255));
}

int wmAttachNetWare(std::string_view serverName) {
    return wmcore::wmAttachNetWare(Cut(serverName, 255));
}

int NetStartGetMyUserID(std::uint32_t& objectId) {
    return wmcore::wmNetStartGetMyUserID(&objectId);
}

int AttachNetWareFileServer(std::string_view serverName) {
    return store::AttachOfficeNetWareServer(serverName);
}

void DetachNetWareServer() {
    Trace("ZrusNovell");
    wmcore::wmDetachNetWare();
}

std::uint32_t GetBinderyUserId(std::string_view name) {
    return wmcore::wmGetBinderyUserId(Cut(name, 48));
}
bool VerifyBinderyPassword(std::string_view name, std::string_view password) {
    // Name and password reach the core uncut, unlike the 48-character cut in GetBinderyUserId.
    return wmcore::wmVerifyBinderyPassword(name, password);
}

std::uint32_t GetLoggedUserObjectID() {
    return wmcore::wmGetLoggedUserId();
}

std::string GetNetWareUserName(std::uint32_t objectId) {
    return wmcore::wmGetBinderyObjectName(objectId);
}

std::string LookupUserFullName(std::string_view loginName) {
    return wmcore::wmLookupUserFullName(Cut(loginName, 48));
}

std::string GetNetworkLoggedUserName() {
    return wmcore::wmGetLoggedUserName();
}

void* wmGetMem(std::uint32_t size) {
    // Starts as null so a failed allocation returns null rather than an indeterminate pointer.
    void* block = nullptr;
    wmcore::wmGetMem(&block, size);
    return block;
}

void wmFreeMem(void* block) {
    // Null is ignored here, so callers may free unconditionally.
    if (block) wmcore::wmFreeMem(block);
}

std::int64_t GetFileSizeByName(std::string_view path) {
    return store::GetFileSizeByName(Cut(path, 255));
}

}  // namespace adminlib
