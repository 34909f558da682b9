#pragma once
// Windows-style paths of the store on this computer. Stored paths carry drive letters and
// backslashes ("C:\ZERORUR.ERR", "F:\POSTA\SCHRANKY\"); here drive X: is the folder drives/x of the
// data root, a UNC path \\server\share\... is unc/server/share/... of the data root, and POSIX paths
// stay as they are. Existing names are found without regard to letter case, as Windows does; names
// that do not exist yet keep the spelling they were given. ".." never climbs out of a drive.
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
