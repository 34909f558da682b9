#pragma once
// Reads a whole file without throwing: nullopt when it cannot be opened or read (a folder, no rights,
// an I/O error).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace engine {

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace engine
