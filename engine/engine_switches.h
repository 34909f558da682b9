#pragma once
// The engine's command-line switches ("CA:", "CG:", "CN:", "DBG:", "ETRN:", "EMI:" behind "-" or "/",
// and a bare office directory) read into the engine state. Every value is cut to the length its field
// allows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Reads arguments 1..n of `args` (args[0] is the program path) into Eng().
void ReadEngineSwitches(const std::vector<std::string>& args);

// StrToIntDef: a whole decimal number (optional sign, "$" or "0x" hexadecimal) or `def`.
int StrToIntDef(std::string_view text, int def);

// The directory with a trailing separator: a backslash unless the path is written with slashes only.
std::string WithTrailingSeparator(std::string_view dir);
// The directory part of a file path, up to and including the last separator ("" when none).
std::string DirectoryOf(std::string_view path);

// Sets OfficeDirArg and OfficeDir (cut to its limit, separator added) from a directory text.
void SetOfficeDirFrom(std::string_view dir);

// True for an argument that asks the running server to end ("/EXIT" in any letter case).
bool IsExitSwitch(std::string_view arg);

}  // namespace engine
