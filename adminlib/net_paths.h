#pragma once
// Where a post-office directory lives on the network: the server of a UNC path, the server behind a
// mapped network drive, or this computer for a local path; and the network account connected to it.
#include <string>
#include <string_view>

namespace adminlib {

std::string ServerNameFromDirectory(std::string_view dir);
// The network user connected from this computer to `server`; empty when none.
std::string GetUserNameOfPath(std::string_view server);

}  // namespace adminlib
