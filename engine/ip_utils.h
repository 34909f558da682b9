#pragma once
// IPv4 addresses as the configuration stores them: a 32-bit number whose low byte is the first octet
// (the byte order of the address in memory); 0 means none, or all interfaces.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Dotted text, low byte first; 0 gives "".
std::string IPToStr(std::uint32_t n);
// As IPToStr, but 0 gives "0.0.0.0".
std::string IPToStrDef(std::uint32_t n);
void SetNullIPStr(std::string& text);

// Four octets separated by "."; of each only the first three characters count and must be decimal digits
// of at most 255; the fourth part must not be empty. Invalid texts give 0. ParseIP trims blanks first,
// ParseGateIP (for INI values) does not.
std::uint32_t ParseIP(std::string_view text, bool& valid);
bool IsValidIP(std::string_view text);
std::uint32_t ParseGateIP(std::string_view text, bool& valid);

// Removes every blank; a name that then holds ".." gives "".
std::string CleanHostName(std::string_view text);

std::uint32_t MakeIP(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

}  // namespace engine
