#pragma once
// Opening and closing a store session for one user, and the questions about the session as a whole.
// One session per process: a second opening replaces the first session's office and user and raises
// the open count, so that it takes two closes to end it. Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace store {

int InitMailVyx(std::string_view directory, std::string_view loginName, std::string_view password);
int InitMailVyxLoggedUser(std::string_view directory);
int InitMailVyxLoggedUserX(std::string_view directory);
void DoneMailVyx();

// The middle of an opening by name and password, shared by the store's and the administration's
// openings once the office's configuration is loaded and the upper-cased `login` is the session user:
// who the user is by the office's kind (NET bindery, LAN/SM user list and password, RM configured
// user) with the lines of `trace`. An RM office's configured user continues as `openLoggedUser` of
// the directory, whose result is returned with `secondPhase` false; otherwise `secondPhase` tells
// whether the caller goes on with the second phase (result 0) or ends with the result.
using SessionTrace = std::function<void(std::string_view)>;
int IdentifySessionUser(const std::string& dir, const std::string& login, const std::string& password,
                        bool& secondPhase, const SessionTrace& trace,
                        const std::function<int(const std::string&)>& openLoggedUser);

struct MyUserInfo {
    std::string loginName;   // at most 30
    std::string fullName;    // at most 127
    std::uint32_t userId = 0;
    std::string officeName;  // at most 8
    std::string officeFullName;  // at most 60
};
// 0, or 255 without a session (then `info` is untouched).
int GetMyUserInfo(MyUserInfo& info);
// The session's rights word; 0 without a session.
std::uint32_t GetMailRights();
bool EMIIsPOP3EMI();
// The user's first Internet address; a bare local part gets "@" and the office's Internet domain.
std::string GetUserInternetAddress(std::string_view userId);

}  // namespace store
