#pragma once
// The administration's one store session per process. It opens a post office for a named user, for
// the user logged on to the network, or for the network account associated with a post-office user;
// it shares its lower half (office opening, user check, open count, close) with the store, so that
// both see one session. Every administration call passes the guard first: without an open session,
// or when the session holds another office than the caller's, the call is refused with 241 and
// touches nothing. Calls through the guard, the openings, the close and the configuration save do not
// overlap: they take one process-wide lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "adminlib/export_lists.h"
#include "adminlib/internet_addresses.h"

namespace adminlib {

inline constexpr int kErrMailIsNotInitialized = 241;
inline constexpr int kErrInvalidMailTypeX = 191;
inline constexpr char kDefaultSupervisorId[] = "00000001";

int InitMailVyx(std::string_view directory, std::string_view userName, std::string_view password);
int InitMailVyxLoggedUser(std::string_view directory);
int InitMailVyxLoggedUserX(std::string_view directory);
void DoneMailVyx();
bool MailVyxIsReady();
// Successful opens not yet closed.
int SessionOpenCount();
// The identifier the administration treats as the office's supervisor (8 hexadecimal digits).
std::string SupervisorId();
// Back to a freshly started library (tests): supervisor identifier, and the store's session state.
void ResetAdminSession();

// The guard. `officeDir` names the office the caller works on (empty: any); with another office in
// the session the call is refused too.
int CheckSession(std::string_view officeDir = {});
std::unique_lock<std::recursive_mutex> LockSession();
// True while a session is open with its record: the routines that work on the session's office
// answer 241 without it and touch nothing.
bool HasSession();
template <class F>
int Guarded(std::string_view officeDir, F&& call) {
    auto lock = LockSession();
    if (const int r = CheckSession(officeDir); r != 0) return r;
    return call();
}

// Lists of the session's office.
int GetLocalUserList(std::vector<AccountEntry>& users);
int GetPostBoxUserList(std::vector<AccountEntry>& users);
// The user list "<office>.SEV" of another office in the gateway directory.
int GetExternalUserList(std::string_view officeName, std::vector<AccountEntry>& users);

// The office's export lists ("<name>.SEE" of the gateway directory): name and title, in name order.
struct ExportListInfo {
    std::string name, title;
};
int GetExportList(std::vector<ExportListInfo>& lists);

// X.400 addresses between the 2821-byte record and their text form.
std::string X400Address2String(const std::vector<std::uint8_t>& record, bool withPersonalName);
bool String2X400Address(std::string_view text, std::vector<std::uint8_t>& record);

// Texts and errors.
std::string Err2String(int code);
// The last failing file or directory; it is cleared by the reading.
std::string GetExtendedErrorInfo();
void SetExtendedErrorInfo(std::string_view text);
// Heap strings of the shared heap (CP852 or Windows-1250 bytes as given); the empty text gives none.
unsigned char* NewStrX(std::string_view text);
void DisposeStrX(unsigned char*& heapString);
int JeEMI100(std::string_view directory);
// The name and full name of another office, for use while no session is open.
int GetOfficeNameAndFullName(std::string_view directory, std::string& name, std::size_t nameMax,
                             std::string& fullName, std::size_t fullNameMax);

}  // namespace adminlib
