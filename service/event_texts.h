#pragma once
// The loader's message table: the texts the event log shows for the loader's event identifiers.
// Czech is the table's first language; the English texts are kept for a viewer set to English.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

inline constexpr std::uint32_t kEventInsertion = 0;          // "%1."
inline constexpr std::uint32_t kEventOfficeConfig = 1;       // start code 1
inline constexpr std::uint32_t kEventWinsock = 2;            // start code 2
inline constexpr std::uint32_t kEventNotInstalled = 3;       // start code 3
inline constexpr std::uint32_t kEventErrorInsertion = 0xC00000FF;

inline constexpr std::uint16_t kLangCzech = 1029;
inline constexpr std::uint16_t kLangEnglish = 1033;

enum class EventType : std::uint16_t { Error = 1, Warning = 2, Information = 4 };

// The table text of an identifier (ending in CR LF), or nothing when the table has none.
std::optional<std::string_view> MessageText(std::uint32_t id, std::uint16_t language = kLangCzech);

// The text a viewer shows: the table text with %1 replaced by the insertion string, without the
// closing CR LF; without a table text, the insertion string alone.
std::string RenderEvent(std::uint32_t id, const std::optional<std::string>& insertion,
                        std::uint16_t language = kLangCzech);

}  // namespace service
