#pragma once
// The keyless field scrambler that protects password fields of MVYX.INT and MVYX.USR. It works on a
// length-prefixed field in place and never changes the length byte; Unscramble undoes Scramble.
#include <cstdint>
#include <string>

namespace adminlib {

void ScrambleField(std::uint8_t* field);
void UnscrambleField(std::uint8_t* field);

}  // namespace adminlib
