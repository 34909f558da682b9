#pragma once
// Opening and closing a store session for one user, and the questions about the session as a whole.
// One session per process: a second opening replaces the first session's office and user and raises
// the open count, so that it takes two closes to end it. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

int InitMailVyx(std::string_view directory, std::string_view loginName, std::string_view password);
int InitMailVyxLoggedUser(std::string_view directory);
int InitMailVyxLoggedUserX(std::string_view directory);
void DoneMailVyx();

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
