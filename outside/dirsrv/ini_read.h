#pragma once
// Reads one key of a profile file the way the proxies' configuration is read: sections and keys
// without regard to letter case, value trimmed, missing file or key = nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dirsrv {

std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key);

}  // namespace dirsrv
