#include "adminlib/field_scrambler.h"

#include "outside/wmcore/records.h"

namespace adminlib {

// The core reads these fields back itself: both sides use its scrambler.
void ScrambleField(std::uint8_t* s) { wmcore::ScrambleShortString(s); }

void UnscrambleField(std::uint8_t* s) { wmcore::UnscrambleShortString(s); }

}  // namespace adminlib
