#pragma once
// Opening a post office for a session in two phases and closing it. The first phase makes the office
// current (directory, configuration record, NetWare attachment, work directories, companion file);
// the second runs once the user is identified and checked (mailbox directory, full name, NET user
// list). The process holds one post office at a time; several openings share it until the last close.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Process-wide session state of the store library.
struct SessionState {
    std::string postOfficeDir;
    std::string ttxDir;
    std::string unsortedDir;
    bool companionExists = false;
    std::vector<std::uint8_t> companionBlock;
    std::string companionDir;
    std::string supportDir;
    int openCount = 0;
    bool loggedIn = false;
    std::array<std::uint8_t, 5> mimeSettings{};
};

SessionState& Session();
// Back to the state of a freshly loaded library.
void ResetSessionState();

// `entries` receives the 6-byte rights entries on success and is empty on failure.
int InitPostOffice(std::string_view directory, std::vector<std::uint8_t>& entries);
int InitPostOfficeForDelivery(std::string_view directory, std::vector<std::uint8_t>& entries);
int InitSessionUser();
void CloseSession();

std::string GetSessionUserDisplayName();
std::string GetSessionUserSenderAddress();

// "C:\POSTA\" + "00001A2B" + "\" style mailbox directory of a numeric user identifier.
std::string UserMailboxDir(std::string_view postOfficeDir, std::uint32_t userId);

}  // namespace store
