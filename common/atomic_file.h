#pragma once
// Whole-file reads and safe replacement: the new content goes to a temporary file in the same folder,
// is flushed to disk and then renamed over the target, so a crash or a failed write leaves the old file
// or the new one, never a half.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace common {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path);
std::optional<std::string> ReadFileText(const std::filesystem::path& path);

// Replaces (or creates) `path` with `data`. Returns an error and leaves the target untouched on failure.
std::error_code WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);
std::error_code WriteFileAtomic(const std::filesystem::path& path, std::string_view data);

// Appends to a file with one write(2) under O_APPEND (lines of several writers never interleave).
std::error_code AppendFile(const std::filesystem::path& path, std::string_view data);

}  // namespace common
