#pragma once
// Globally unique identifiers of classes, interfaces and libraries, written and read in the registry
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    // Upper-case hexadecimal in braces.
    std::string ToString() const;
    // Accepts the form with or without braces, any letter case; none for anything else.
    static std::optional<Guid> Parse(std::string_view text);
    // For constants written in the sources; throws std::invalid_argument on a malformed text.
    static Guid FromString(std::string_view text);
    // The 16 bytes in the Windows memory order (data1..3 little-endian).
    std::array<uint8_t, 16> Bytes() const;
    static Guid FromBytes(const uint8_t* bytes);

    bool IsNull() const { return *this == Guid{}; }
    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace com
