#pragma once
// The post office as the mail-transfer library sees it: opening and closing it, its name and users, the
// INI file it shares with the proxies, the host name, and the orderly stop of the SMTP engine.
//
// Opening is real as far as the office file goes: "mvyx.emi" must be readable in the office directory.
// The office's name, mail domain and users come from the store, which this library does not read; they
// default to the office folder's name, the host name and no users, and tests set them.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/mailxfer/stand_in.h"

namespace mailxfer {

inline constexpr int kOfficeOk = 0;
inline constexpr int kOfficeUnreadable = 1;
inline constexpr int kOfficeSocketsFailed = 2;

void SetDezUveder();
// Registers `window` and `message` for the SMTP notifications. 0, 1 (office file unreadable), 2.
int OpenMailOffice(std::string_view officeDir, WindowHandle window, std::uintptr_t instance, std::uint32_t message);
void CloseMailOffice();
std::string GetOfficeName();

struct OfficeUser {
    std::string name;
    std::string id;  // 8 characters
    bool operator==(const OfficeUser&) const = default;
};
std::vector<OfficeUser> GetOfficeUserList();
void FreeOfficeUserList(std::vector<OfficeUser>& list);

// The record the engine waits on: the library sets Done non-zero when its SMTP engine has finished.
struct MailTransferStop {
    std::atomic<std::int32_t> Done{0};
    std::int32_t Pending = 0;
};
// Stops the servers and ends queue runs and collections; `stop` must outlive the wait.
void RequestMailTransferStop(MailTransferStop& stop);

std::string HostName();
void SetININame(std::string_view path);
void SetINIPath(std::string_view dir);
std::string GetININame();
std::string GetINIPath();

// The window and message given to OpenMailOffice (0 when no office is open).
WindowHandle OfficeWindow();
std::uint32_t OfficeMessage();
bool OfficeOpen();
std::string OfficeDomain();

namespace control {
void SetOfficeName(std::string name);
void SetOfficeDomain(std::string domain);  // "" makes the SMTP servers answer "no office domain"
void SetOfficeUsers(std::vector<OfficeUser> users);
// While held, RequestMailTransferStop leaves Done at 0 until FinishMailTransferStop.
void HoldMailTransferStop(bool hold);
void FinishMailTransferStop();
}  // namespace control

}  // namespace mailxfer
