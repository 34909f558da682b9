#pragma once
// What the session code of the store takes from the store core: the trace, the error-report file
// name, and the session identity and directories the core keeps. One place, so that the session code
// reads as the store's own.
#include <cstdint>
#include <string>
#include <string_view>

#include "store/emi_record.h"

namespace store {

// Post-office types of the core.
inline constexpr std::uint8_t kMailTypeNet = 0;
inline constexpr std::uint8_t kMailTypeLan = 1;
inline constexpr std::uint8_t kMailTypeSm = 2;
inline constexpr std::uint8_t kMailTypeRm = 3;
inline constexpr std::uint8_t kMailTypeRmv = 4;

// A directory with a separator at its end: "\" for store paths, "/" for paths of this computer
// (they begin with "/"); and a subdirectory of it, with its own separator.
std::string WithSeparator(std::string_view dir);
std::string SubDir(std::string_view dir, std::string_view name);

void WriteTrace(std::string_view text);
void SetErrorFileName(std::string_view storePath);

std::uint8_t SessionMailType();
// Directories end with "\".
std::string SessionLaunchDir();
std::string SessionPostOfficeDir();
std::string SessionMailboxesDir();
std::string SessionSystemDir();
std::string SessionUserDir();

}  // namespace store
