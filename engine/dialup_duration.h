#pragma once
// The question of how long a manual dial-up connection should last ("Navázání dial-up připojení"): the
// engine fills the form from what the user chose last time and from the dialing modes, the console (or
// a test) shows it, and the engine remembers the answer in the server settings.
#include <functional>
#include <optional>
#include <string>

namespace engine {

inline constexpr std::size_t kDurationMinutesDigits = 4;

struct DialUpDurationForm {
    bool returnToAutomatic = false;  // "&Návrat do autom. režimu řízení dial-up připojení po"
    std::string minutes;             // at most kDurationMinutesDigits characters
    bool operator==(const DialUpDurationForm&) const = default;
};

// Shows the form; the form as confirmed with "Ano", or nullopt for "Ne".
using DialUpDurationAsker = std::function<std::optional<DialUpDurationForm>(const DialUpDurationForm& initial)>;
// nullptr returns to the engine's answerer (EngineUi::AskDialUpDuration), whose seconds stand for a form
// with the box checked (whole minutes) or clear (-1).
void SetDialUpDurationAsker(DialUpDurationAsker asker);

// The form as it is first shown.
DialUpDurationForm InitialDialUpDurationForm();
// True on "Ano", with the seconds of the manual connection (-1 = until the user ends it).
bool AskDialUpDuration(int& seconds);

}  // namespace engine
