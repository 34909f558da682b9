#pragma once
// Interfaces, address texts, the line coding of binary blocks for web forms, and small odds and ends.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mailxfer {

inline constexpr std::size_t kMaxInterfaces = 51;

// The machine's IPv4 interface addresses (first octet in the low byte), 4 bytes each, into `buffer`;
// returns the number of bytes written (at most the buffer's size rounded down to whole addresses).
int GetLocalInterfaces(std::span<std::uint8_t> buffer);
// Dotted text of an address (first octet in the low byte).
std::string GetStringIPAddress(std::uint32_t address);
// The address of a dotted text; 0 for a text that is not one.
std::uint32_t GetIPAddressFromString(std::string_view text);

// A block as one line of text fit for a form field (two upper-case hexadecimal digits per byte), and
// back; Line2Block refuses anything that is not such a line.
std::string Block2Line(std::span<const std::uint8_t> block);
std::optional<std::vector<std::uint8_t>> Line2Block(std::string_view line);
// Gives back what the library handed out (nothing to do with owned C++ values; kept for the calls).
void FreeX();

// Called after the service was installed; remembers that it was.
int WriteWP();

namespace control {
int WriteWPCount();
}

}  // namespace mailxfer
