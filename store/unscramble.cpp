/*
 * Copies a text, cut to 255 bytes, into a length-prefixed buffer, lets the core's unscrambler
 * change it in place and returns the changed characters.
 */
#include "store/unscramble.h"

#include "outside/wmcore/records.h"

namespace store {

void UnscrambleField(std::uint8_t* field) { wmcore::UnscrambleShortString(field); }

std::string UnscrambleText(std::string text) {
    if (text.size() > 255) text.resize(255);
    std::uint8_t buf[256];
    buf[0] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) buf[i + 1] = static_cast<std::uint8_t>(text[i]);
    UnscrambleField(buf);
    return std::string(reinterpret_cast<const char*>(buf + 1), text.size());
}

}  // namespace store
