#pragma once
// New message numbers of a post office. A message's identifier is its number as 8 upper-case
// hexadecimal digits and names every file of the message, so two messages of one office must never
// get the same number, whichever process or thread draws it. The office keeps the last number handed
// out in the counter file MVYX.CZS of its configuration directory; a draw holds an open file
// description lock on the counter while it reads, increments and writes it back, so concurrent draws
// of any processes are serialised by the kernel.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wmcore {

inline constexpr std::string_view kMessageNumberFile = "MVYX.CZS";
inline constexpr std::size_t kMessageNumberFileSize = 8;  // number, then its bitwise complement

// Draws the next number of the office whose configuration directory is `configDir` (store path):
// true with `number` (never 0), false when the counter cannot be opened, locked, read or written.
bool DrawMessageNumber(std::string_view configDir, std::uint32_t& number);
// The same for the office of the session (wmGetLaunchDir).
bool wmNewMessageNumber(std::uint32_t& number);

}  // namespace wmcore
