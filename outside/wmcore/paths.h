#pragma once
// Windows-style paths of the store on this computer. Stored paths carry drive letters and
// backslashes ("C:\ZERORUR.ERR", "F:\POSTA\SCHRANKY\"); they are mapped as the Windows layer maps
// them (compat/win/paths.h): drive X: is a folder of the data root, UNC names go through its share
// table and mapped network drives, POSIX paths stay as they are, and existing names are found without
// regard to letter case. A path that cannot be mapped gives the empty path, which every open refuses.
#include <filesystem>
#include <string_view>

namespace wmcore {

// The folder that stands for drive `letter` (A-Z, either case).
std::filesystem::path DriveRoot(char letter);
// A store path made usable on this computer.
std::filesystem::path HostPath(std::string_view storePath);
// Finds an existing path without regard to case, component by component; missing components keep
// the given spelling.
std::filesystem::path ResolveCase(const std::filesystem::path& path);

}  // namespace wmcore
