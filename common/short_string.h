#pragma once
// Short strings: texts with a fixed maximum length in characters of the record's code page, stored as
// a length byte followed by the room for the characters. UTF-8 here; common/record.h does the byte edge.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/codepage.h"

namespace common {

inline constexpr std::size_t kIdLen = 8;     // user, message and list identifiers
inline constexpr std::size_t kNameLen = 30;  // names
inline constexpr std::size_t kPathLen = 255; // paths and texts

template <std::size_t N>
class ShortString {
public:
    static constexpr std::size_t kMax = N;
    ShortString() = default;
    ShortString(std::string_view utf8) : text_(CutChars(utf8, N)) {}  // NOLINT: texts convert freely
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }  // NOLINT
    bool empty() const { return text_.empty(); }
    bool operator==(const ShortString&) const = default;

private:
    std::string text_;
};

using IdString = ShortString<kIdLen>;
using NameString = ShortString<kNameLen>;
using PathString = ShortString<kPathLen>;

}  // namespace common
