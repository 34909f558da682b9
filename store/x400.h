#pragma once
// The X.400 address record (TX400Address, 2821 bytes of length-prefixed Windows-1250 fields) and its
// one-line text form of key=value pairs ("S=Prijmeni;G=Jmeno;O=Firma;C=CZ;").
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t kX400Size = 2821;

namespace x400 {
inline constexpr std::size_t kSurname = 311, kSurnameLen = 80;
inline constexpr std::size_t kGivenName = 392, kGivenNameLen = 32;
inline constexpr std::size_t kInitials = 425, kInitialsLen = 16;
inline constexpr std::size_t kGeneration = 442, kGenerationLen = 16;
inline constexpr std::size_t kOrgUnitLen = 64;
inline constexpr std::size_t OrgUnit(int n) { return 394 + 65 * static_cast<std::size_t>(n); }  // n = 1..4
inline constexpr std::size_t kOrganisation = 719, kOrganisationLen = 128;
inline constexpr std::size_t kPrmd = 848, kPrmdLen = 16;
inline constexpr std::size_t kAdmd = 865, kAdmdLen = 16;
inline constexpr std::size_t kCountry = 882, kCountryLen = 3;
inline constexpr std::size_t kX121 = 886, kX121Len = 16;
inline constexpr std::size_t kNumericId = 903, kNumericIdLen = 32;
inline constexpr std::size_t kTerminalId = 936, kTerminalIdLen = 24;
inline constexpr std::size_t DdaType(int n) { return 746 + 273 * static_cast<std::size_t>(n); }   // n = 1..4
inline constexpr std::size_t DdaValue(int n) { return 763 + 273 * static_cast<std::size_t>(n); }  // n = 1..4
inline constexpr std::size_t kDdaTypeLen = 16, kDdaValueLen = 255;
inline constexpr std::size_t kTailForm = 2149;
inline constexpr std::size_t kTail = 2150;
}  // namespace x400

// The text form; with `withPersonalName` the surname, given name and initials lead. Cut to 255.
std::string X400Address2String(std::span<const std::uint8_t> record, bool withPersonalName);
// Fills the record (zeroed first) from a text; true when at least one field was set.
bool String2X400Address(std::string_view text, std::span<std::uint8_t> record);
// Cuts every length byte of a record read from outside to its field's width, so that no reader of
// the record can run past a field.
void ClampX400Record(std::span<std::uint8_t> record);

}  // namespace store
