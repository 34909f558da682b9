#pragma once
// The web administration's sessions: each browser session edits a TServiceSettings of its own. At most
// ten exist; a new one beyond that pushes out the oldest. Sessions do not expire by time.
//
// A session is named by an identifier drawn at random (never counted up), so that no one can guess
// another administrator's session; the pages carry it as eight hexadecimal digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/service_settings.h"

namespace engine {

inline constexpr std::size_t kMaxAdminSessions = 10;

// A new, empty record appended to the list (the oldest is dropped first when ten exist). The store
// keeps owning it; it stays valid until closed or pushed out.
TServiceSettings* NewAdminSession();
// The session with this identifier, or nullptr.
TServiceSettings* FindAdminSession(std::uint32_t id);
// Removes and frees the session; an unknown identifier changes nothing.
void CloseAdminSession(std::uint32_t id);
std::size_t AdminSessionCount();
// Forgets every session (test fixtures, engine stop).
void ResetAdminSessions();

// "0A1B2C3D": eight upper-case hexadecimal digits.
std::string SessionIdText(std::uint32_t id);
// The identifier of such a text; nullopt unless it is exactly eight hexadecimal digits.
std::optional<std::uint32_t> ParseSessionId(std::string_view text);

}  // namespace engine
