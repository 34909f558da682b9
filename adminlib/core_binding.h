#pragma once
// The administration library's binding of the store core: one thin routine per core operation the
// administration uses. Whatever the core hands out in its own heap is copied into the caller's hands
// and given back to the core at once; only the loaded configuration record stays the core's. Texts are
// UTF-8 here, cut to the width the core takes (8 for user, office and list identifiers, 12 for file
// names, 255 for paths).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/wmcore/address_list.h"

namespace adminlib {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kEmiRecordSize = 13887;
inline constexpr std::size_t kRightsEntrySize = 6;
inline constexpr std::size_t kOfficeIdRecordSize = 1685;
inline constexpr std::size_t kOfficeEntrySize = 5;

// The configuration record of `dir` (empty: the configuration directory) with its rights entries.
bool ReadEMIConfigurationCore(std::string_view dir, Bytes& record, Bytes& table);
// Writes a record that is already in its stored form, with the table, to the configuration directory:
// copy 0 the main file, 1 the second copy. False when it was not written whole.
bool WriteEMIConfigurationCore(const std::uint8_t* record, const Bytes& table, int copy);
// Loads the record of the configuration directory into the session: 0 and the entries, else the code.
int LoadEMIConfigurationCore(Bytes& table);
int RefreshEMI();
// The session's record (13887 bytes and the rights word behind it), or none.
std::uint8_t* GetEMIRecord();
void SetEMIRecord(std::uint8_t* record);
// Releases the loaded record.
void FreeEMIRecord();
void SetEntryTable(const Bytes& table);

// Other offices' records: "<name>" of the system directory (2101 bytes, older forms completed), the
// office record "<id>.GID" (1685 bytes), and the 5-byte user entries of "<id>.GUS".
std::optional<Bytes> ReadOfficeRecord(std::string_view fileName);
std::optional<Bytes> ReadOfficeIdRecord(std::string_view officeId);
std::optional<Bytes> ReadOfficeEntries(std::string_view officeId);
bool ReadOfficePasswordFile(std::string_view fileName, std::string& password);
bool WriteOfficePasswordFile(std::string_view fileName, std::string_view password);
int RequestConnectionCore(std::string_view officeId);

// Users and passwords.
bool WriteUserPassword(std::string_view password, std::string_view userDir, std::string_view userId);
// 0 correct, 2 no password (directory or file missing), 3 wrong or unreadable.
int VerifyUserPassword(std::string_view password, std::string_view userDir, std::string_view userId);
// 0 found (identifier text set), 1 not in the list, 2 list missing, 3 list unreadable.
int FindLANUser(std::string_view loginName, std::string& userIdText);
// 0, 1 not found, -1 list missing, -2 list unreadable.
int FindUserInUserList(std::uint32_t userId);
// 0 with the login name, 1 refused, 2 list missing, 3 list unreadable.
int CheckAssociatedUser(std::string& loginName, std::string_view userId);
// 0 with the 2821-byte record; 1 none; others from the core.
int GetUserX400RecordCore(std::string_view userId, Bytes& record);
// 0 with the 3005-byte Internet record (password plain); 1 none; 2 no memory.
int ReadInternetConfigCore(Bytes& record);

// Texts and the check word.
std::string GetCoreText(std::uint8_t number);
std::string GetCoreText2(std::uint8_t number);
std::uint32_t CoreChecksum(const void* buffer, std::uint32_t length, std::uint32_t start = 0xFFFFFFFFu);

// Aliases, address texts and domains.
std::vector<std::string> GetAliasList(std::string_view userId);
bool SetAliasList(std::string_view userId, const std::vector<std::string>& aliases);
std::string GetUserAddressText(std::string_view userId);
// The aliases, then every word of the address text (blanks or commas) not yet listed (any case).
std::vector<std::string> GetUserInternetAliasList(std::string_view userId);
std::vector<std::string> ReadDomains(std::string_view name);
bool WriteDomains(std::string_view name, const std::vector<std::string>& domains);
std::vector<std::pair<std::string, std::vector<std::string>>> ReadAllDomains();

// Coded files.
std::uint8_t SetFileCodingA(std::uint8_t mode);
std::uint8_t GetFileCodingA();
std::uint8_t SetFileCodingB(std::uint8_t mode);
std::uint8_t GetFileCodingB();
void SetFileCodingKeyA(std::string_view key, std::uint32_t number);
void SetFileCodingKeyB(std::string_view key, std::uint32_t number);

// Session identity and directories.
std::uint8_t GetMailType();
std::string GetSessionUserName();
void SetSessionUserName(std::string_view name);
std::string GetSessionUserFullName();
void SetSessionUserFullName(std::string_view name);
std::uint32_t GetSessionUserId();
void SetSessionUserId(std::uint32_t id);
std::string GetUserMailboxDir();
std::string GetLaunchDir();
void SetLaunchDir(std::string_view dir);
std::string GetOfficeSystemDir();
std::string GetPostOfficeDir();
std::string GetMailboxesDir();
// The loaded record's directories; nothing changes without a loaded record.
void SetOfficeSystemDir(std::string_view dir);
void SetPostOfficeDir(std::string_view dir);
void SetMailboxesDir(std::string_view dir);
std::string GetArchiveDir();
// The second archive directory, whose periods continue those of the first; empty when none.
std::string GetArchiveDir2();
std::string GetTeletextDir();
std::string GetDosPath(std::string_view path);
std::string NormalizeDir(std::string_view dir);
bool CheckDirectoryAccess(std::string_view dir);  // true: the directory is on a network drive
std::string GetExtendedErrorInfoCore();
void SetExtendedErrorInfoCore(std::string_view text);
void SetNotifyWindow(std::intptr_t window, std::uint16_t message);
std::intptr_t GetNotifyWindow();
std::uint16_t GetNotifyMessage();
void SetSessionOption(int option);
void SetUserMailboxDir(std::string_view dir);
// The configuration directory as a text of its own, for callers that keep it.
std::string GetLaunchDirStr();
void SetRMParameter(std::string_view text);

// Address chains on the core's heap: appended at the end; freed (with `deep`, first the three texts
// of every "$" entry).
int AddAddressToAddressListCore(const wmcore::TMailVyxAddress& record, wmcore::TMailVyxAddress*& list);
void FreeAddressList(wmcore::TMailVyxAddress*& list, bool deep);
// Lists of texts: a text appended; the index of a text found without regard to case, or -1; emptied.
void AddPCharListItem(std::vector<std::string>& list, std::string_view text);
int FindPCharListItem(const std::vector<std::string>& list, std::string_view text);
void DisposePCharList(std::vector<std::string>& list);

// NetWare: whether a server is a NetWare server, attaching one (0 attached), and the object
// identifier of the user logged on to the attached server (0; 1 no server attached, 2 nobody logged
// on; the identifier is left alone then).
bool wmNetWareServerKnown(std::string_view serverName);
int wmAttachNetWare(std::string_view serverName);
int NetStartGetMyUserID(std::uint32_t& objectId);
std::string GetNetwarePath(std::string_view path);
std::string GetConfiguredNetWareServer();
// 0, 6 not in a NetWare environment, 7 only a logged-on NetWare user.
int AttachNetWareFileServer(std::string_view serverName);
void DetachNetWareServer();
std::uint32_t GetBinderyUserId(std::string_view name);
bool VerifyBinderyPassword(std::string_view name, std::string_view password);
std::uint32_t GetLoggedUserObjectID();
// The bindery object's name of an object identifier; empty when none.
std::string GetNetWareUserName(std::uint32_t objectId);
// Full name of a user of the attached server by login name (at most 48 characters); empty when none.
std::string LookupUserFullName(std::string_view loginName);
std::string GetNetworkLoggedUserName();

// A zero-filled block of the core's heap for what the core keeps or frees itself (address-list
// texts); nil when memory ran out or `size` is 0. Given back with wmFreeMem, which ignores nil.
void* wmGetMem(std::uint32_t size);
void wmFreeMem(void* block);

// Size of a file opened read-only and shared through the core; 0 when it cannot be opened.
std::int64_t GetFileSizeByName(std::string_view path);

}  // namespace adminlib
