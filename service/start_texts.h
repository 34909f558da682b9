#pragma once
// The engine log lines that a failed service start leaves, one per start code.
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

inline constexpr char kProductTitle[] = "MailVyx MESSAGING SERVER";

// The log text of a start code (office directory with its trailing backslash); empty for 0 and for
// codes without a text.
std::string StartFailureText(std::int32_t code, std::string_view officeDir);

}  // namespace service
