#pragma once
// Users' Internet aliases as the core keeps them (MVYX.ALI of the configuration directory,
// FORMAT.md): per user a block of zero-terminated texts closed by an empty text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wmcore {

struct AliasNode {
    std::string userId;
    std::vector<std::string> aliases;
};

// Replaces the user's aliases with the texts of `block` (zero-terminated, closed by an empty text);
// 0, or 1 when the file cannot be written.
int wmSetAliasList(std::string_view userId, const char* block);
// The user's block in the core's heap (released with wmFreeMem); an empty block when none.
char* wmGetAliasList(std::string_view userId);
// The user's Internet address text from the address files MVYX.XII/MVYX.XIA of the configuration
// directory (several addresses separated by blanks or commas); empty when none.
std::string wmGetUserAddressText(std::string_view userId);
// Every user's aliases, in the file's order.
std::vector<AliasNode> wmGetAllUserInternetAddress2();

}  // namespace wmcore
