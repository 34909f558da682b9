#pragma once
// The post office's own password of a user: MVYX.HES in the user's mail directory, a coded record
// keyed by the user identifier. Passwords are Windows-1250 bytes exactly as the store hands them over
// (it upper-cases them first).
#include <cstdint>
#include <string_view>

namespace wmcore {

inline constexpr std::string_view kUserPasswordFile = "MVYX.HES";
inline constexpr std::size_t kUserPasswordRecord = 64;

enum VerifyPasswordAnswer : int {
    kPasswordCorrect = 0,
    kPasswordWrong = 1,
    kPasswordFileMissing = 2,
    kPasswordFileUnreadable = 3,
};

// `userDir` is the user's mail directory (store path, with or without the trailing "\").
bool WriteUserPassword(std::string_view password, std::string_view userDir, std::string_view userId);
int wmVerifyPassword(std::string_view password, std::string_view userDir, std::string_view userId);

}  // namespace wmcore
