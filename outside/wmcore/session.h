#pragma once
// The session the core keeps for its process: who is logged in, the post office's directories and
// the loaded configuration. One object per process; ResetSession returns it to the state of a freshly
// loaded library.
#include <cstdint>
#include <string>
#include <string_view>

namespace wmcore {

// A stored path made usable on this computer: "/" becomes "\", blanks around it go, and a NetWare
// form "SERVER/VOLUME:DIR\SUB" becomes the UNC path "\\SERVER\VOLUME\DIR\SUB".
std::string wmTranslatePath(std::string_view path);
// A post-office directory in the form the core keeps: translated, with a trailing "\".
std::string wmNormalizeDir(std::string_view path);
// Remembers a file or directory name for the next error report.
void wmSetErrorFileName(std::string_view name);
std::string LastErrorFileName();

}  // namespace wmcore
