/*
 * Forwards each store-path operation unchanged to the Windows layer, so both layers map drive
 * letters, shares and letter case alike.
 */
#include "outside/wmcore/paths.h"

#include "compat/win/paths.h"

namespace wmcore {

std::filesystem::path DriveRoot(char letter) { return win::DriveFolder(letter); }

std::filesystem::path ResolveCase(const std::filesystem::path& path) { return win::ResolveCase(path); }

std::filesystem::path HostPath(std::string_view storePath) { return win::NativePath(storePath); }

}  // namespace wmcore
