#pragma once
// Version resources. A program or library carries its version texts in an ELF section named
// ".mailvyx.version": a run of NUL-terminated "<sub-block path>=<value>" texts, for example
// "\StringFileInfo\040904E4\FileVersion=4.00.0001". MAILVYX_VERSION_RESOURCE puts one such text into the
// binary that compiles it; QueryVersionValue reads it back from any file, as VerQueryValue would.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The value of `subBlock` (e.g. "\StringFileInfo\040904E4\FileVersion") in the version resource of `file`;
// nothing when the file is no ELF file, has no version resource or lacks that value.
std::optional<std::string> QueryVersionValue(const std::filesystem::path& file, std::string_view subBlock);

// The running program's file (GetModuleFileName of the process).
std::filesystem::path GetModuleFileName();

}  // namespace win

#define MAILVYX_VERSION_CAT2(a, b) a##b
#define MAILVYX_VERSION_CAT(a, b) MAILVYX_VERSION_CAT2(a, b)
// One version text of the binary; use at namespace scope in one source file of the program.
#define MAILVYX_VERSION_RESOURCE(text)                                                               \
    [[gnu::used, gnu::section(".mailvyx.version")]] static const char MAILVYX_VERSION_CAT(           \
        kVersionResource, __LINE__)[] = text
