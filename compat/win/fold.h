#pragma once
// Case folding for names that Windows compares without regard to case (file names, INI sections and
// keys, registry keys and values): ASCII and the letters of Windows-1250.
#include <string>
#include <string_view>

namespace win {

std::string FoldCase(std::string_view utf8);
std::string UpperCase(std::string_view utf8);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace win
