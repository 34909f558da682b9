#pragma once
// The cached table of every user's primary Internet address, looked up by user identifier. The
// table is built on demand and rebuilt when a caller asks for it; the library frees it when unloaded.
#include <string>
#include <string_view>

namespace store {

// Rebuilds the table: 0, or the code of the user lists or the Internet configuration.
int RefreshPrimaryAliases();
// The address of the first entry whose identifier equals `userId` exactly; empty when none.
std::string PrimaryInternetAddressFromId(std::string_view userId);
void DisposePrimaryAliases();

}  // namespace store
