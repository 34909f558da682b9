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
// `durable` flushes the new content to the disk before the rename; without it the replacement is still
// whole for every reader and survives a crash of the process, but not a loss of power (for files the
// original kept with lazy flushing, such as the registry hives).
std::error_code WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                                bool durable = true);
std::error_code WriteFileAtomic(const std::filesystem::path& path, std::string_view data, bool durable = true);

// Appends to a file with one write(2) under O_APPEND (lines of several writers never interleave).
std::error_code AppendFile(const std::filesystem::path& path, std::string_view data);

}  // namespace common
