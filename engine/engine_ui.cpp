/*
 * Chooses the engine's answerer: Ui() returns the one given to SetUi or else a process-wide
 * ScriptedUi. The ScriptedUi's methods record each call in transcript or a per-question list and
 * answer from the front of the matching queue.
 */
#include "engine/engine_ui.h"

namespace engine {

namespace {
// Removes and returns the front answer. An empty queue gives `cancelled`, so AskYesNo with nothing
// queued returns false.
template <class T>
T Take(std::deque<T>& queue, T cancelled) {
    if (queue.empty()) return cancelled;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

ScriptedUi& Headless() {
    static ScriptedUi ui;
    return ui;
}

// Not owned here; the caller of SetUi keeps it alive.
EngineUi* current = nullptr;
}  // namespace

// Errors are kept both on their own and in the transcript in order.
void ScriptedUi::ShowError(std::string_view text) {
    errors.emplace_back(text);
    transcript.push_back("Chyba: " + std::string(text));
}

void ScriptedUi::ShowInfo(std::string_view text) { transcript.push_back("Informace: " + std::string(text)); }

bool ScriptedUi::AskYesNo(std::string_view text, std::string_view caption) {
    transcript.push_back(std::string(caption) + ": " + std::string(text));
    return Take(yesNoAnswers, false);
}

std::optional<std::string> ScriptedUi::AskOfficeDir(std::string_view initial,
                                                     const std::vector<std::string>& recent) {
    transcript.push_back("Inicializace MailVyx: " + std::string(initial));
    officeDirRecent.push_back(recent);
    return Take(officeDirAnswers, std::optional<std::string>());
}

std::optional<std::string> ScriptedUi::AskLegacyConfigPath(std::string_view path) {
    transcript.push_back("Převzetí konfigurace: " + std::string(path));
    return Take(legacyPathAnswers, std::optional<std::string>());
}

std::optional<std::size_t> ScriptedUi::ChooseConfig(const std::vector<std::string>& names) {
    std::string joined;
    // Names are joined with "|": {"a","b"} gives "a|b", and an empty list leaves nothing after the
    // colon.
    for (const auto& n : names) joined += (joined.empty() ? "" : "|") + n;
    transcript.push_back("Výběr konfigurace: " + joined);
    configChoices.push_back(names);
    return Take(configChoiceAnswers, std::optional<std::size_t>());
}

int ScriptedUi::TrackTrayMenu(const std::vector<TrayMenuItem>& items) {
    trayMenus.push_back(items);
    return Take(trayMenuAnswers, 0);
}

std::optional<int> ScriptedUi::AskDialUpDuration() {
    transcript.push_back("Navázání dial-up připojení");
    return Take(dialUpDurationAnswers, std::optional<int>());
}

EngineUi& Ui() { return current ? *current : Headless(); }

void SetUi(EngineUi* ui) { current = ui; }

}  // namespace engine
