#pragma once
// Restores a field of the NetWare user list that the administration side scrambled (no key): a
// length-prefixed field, length byte first, changed in place.
#include <cstdint>
#include <string>

namespace store {

// `field[0]` is the length L, `field[1..L]` the characters; nothing happens for L below 2.
void UnscrambleField(std::uint8_t* field);
// The same over the characters of a text.
std::string UnscrambleText(std::string text);

}  // namespace store
