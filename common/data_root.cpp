/*
 * Finds the data root from $MAILVYX_ROOT, then $HOME/.local/share/mailvyx, then
 * /tmp/.local/share/mailvyx when HOME is unset or empty, and builds subfolders under it.
 */
#include "common/data_root.h"

#include <cstdlib>

namespace common {

std::filesystem::path DataRoot() {
    if (const char* env = std::getenv("MAILVYX_ROOT"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/mailvyx";
}

std::filesystem::path DataDir(const std::filesystem::path& sub) {
    auto dir = DataRoot() / sub;
    std::error_code ec;
    // Creation errors stay in ec; the path is returned either way.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace common
