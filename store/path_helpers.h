#pragma once
// Helpers on the store's Windows-style paths ("X:\DIR\NAME.EXT") as texts; nothing here touches
// the disk except ShortExpandFileName, which asks for the current directory.
#include <cstddef>
#include <string>
#include <string_view>

namespace store {

std::string AddTrailingBackslash(std::string_view path, std::size_t bound = 255);
std::string RemoveTrailingBackslash(std::string_view path);
std::string RemoveTrailingBackslashNotRoot(std::string_view path);
std::string StripDriveAndRoot(std::string_view path);
std::string ExtractDirWithoutDrive(std::string_view path, bool keepDrive);
std::string ShortExpandFileName(std::string_view path);
std::string StripExtension(std::string_view name);
std::string ExtractFileBaseName(std::string_view path);
std::string ExtractExtWithoutDot(std::string_view name);
std::string ShortExtractFileExt(std::string_view path);
struct SplitName {
    std::string dir, base, ext;
};
SplitName SplitFileName(std::string_view path, std::size_t dirBound = 255, std::size_t baseBound = 255,
                        std::size_t extBound = 255);

}  // namespace store
