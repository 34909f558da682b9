#pragma once
// NUL-separated lists: a run of texts, each followed by a NUL, closed by an empty text (one more NUL).
#include <string>
#include <string_view>
#include <vector>

namespace common {

std::string JoinNulList(const std::vector<std::string>& items);
// Reads texts up to the closing empty text or the end of the bytes; an unterminated last text counts.
std::vector<std::string> SplitNulList(std::string_view bytes);

}  // namespace common
