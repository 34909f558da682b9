#pragma once
// The user list of a NET (NetWare bindery) office, MVYX.USR of the configuration directory: 256-byte
// password blocks, the login name (string[48] at 0) and the user identifier (string[8] at 49) each
// through the field scrambler over random filler. MVYX.USZ holds the previous list during a save.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace adminlib {

inline constexpr std::size_t kPasswordBlockSize = 256;
using PasswordBlock = std::array<std::uint8_t, kPasswordBlockSize>;

// A block with the two plain fields.
PasswordBlock MakePasswordBlock(std::string_view loginName, std::string_view userId);

class NetUserListWriter {
public:
    ~NetUserListWriter();
    // 0; -1 MVYX.USR could not be moved aside; -2/-3 it could not be created (-3 when the old list
    // was put back).
    int Create(std::string_view dir);
    // 0, or -1 on a write error.
    int WritePasswordBlock(const PasswordBlock& block);
    // 0; -2/-3 closing failed (-3 when the old list was put back); -4 no list left at all.
    int Close();

private:
    std::string dir_;
    int fd_ = -1;
};

}  // namespace adminlib
