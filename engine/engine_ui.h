#pragma once
// How the engine talks to people. The engine never opens a window itself: it asks through this
// interface, which the window program answers with its dialogs and the service host (and the tests)
// answer without a screen. Every question has an answer that means "cancelled", and that is what a
// headless answerer gives when it was told nothing else.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One item of the tray icon's pop-up menu; id 0 is a separator.
struct TrayMenuItem {
    int id = 0;
    std::string text;
    bool isDefault = false;
    bool checked = false;
    bool operator==(const TrayMenuItem&) const = default;
};

class EngineUi {
public:
    virtual ~EngineUi() = default;

    // Message box with the caption "Chyba" and the error icon; returns when closed.
    virtual void ShowError(std::string_view text) = 0;
    // Message box with the caption "Informace" and the information icon.
    virtual void ShowInfo(std::string_view text) = 0;
    // Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
    // The office directory dialog "Inicializace MailVyx": `recent` fills the choice list, `initial` the
    // field. The confirmed text, or nullopt when cancelled.
    virtual std::optional<std::string> AskOfficeDir(std::string_view initial,
                                                    const std::vector<std::string>& recent) = 0;
    // The take-over dialog "Převzetí konfigurace"; the confirmed text (not yet trimmed) or nullopt.
    virtual std::optional<std::string> AskLegacyConfigPath(std::string_view path) = 0;
    // The configuration choice dialog "Výběr konfigurace": the index of the chosen name, or nullopt.
    virtual std::optional<std::size_t> ChooseConfig(const std::vector<std::string>& names) = 0;
    // The tray icon's menu at the cursor; the chosen item's id, 0 when none.
    virtual int TrackTrayMenu(const std::vector<TrayMenuItem>& items) = 0;
    // "Navázání dial-up připojení": seconds of the manual connection (-1 = unlimited), nullopt = "Ne".
    virtual std::optional<int> AskDialUpDuration() = 0;
    // Brings the main window back from the tray.
    virtual void ShowMainWindow() {}
    // Closes the main window through the console's close path (with its questions).
    virtual void CloseMainWindow() {}
    // The configuration wizard in its first-start mode.
    virtual void RunConfigWizard(bool /*firstStart*/) {}
};

// Answers from queues that the host (or a test) fills; an empty queue answers "cancelled" (Yes/No:
// No). Everything shown or asked is kept in order, so a host can pass it on to its own log.
class ScriptedUi final : public EngineUi {
public:
    void ShowError(std::string_view text) override;
    void ShowInfo(std::string_view text) override;
    bool AskYesNo(std::string_view text, std::string_view caption) override;
    std::optional<std::string> AskOfficeDir(std::string_view initial, const std::vector<std::string>& recent) override;
    std::optional<std::string> AskLegacyConfigPath(std::string_view path) override;
    std::optional<std::size_t> ChooseConfig(const std::vector<std::string>& names) override;
    int TrackTrayMenu(const std::vector<TrayMenuItem>& items) override;
    std::optional<int> AskDialUpDuration() override;
    void ShowMainWindow() override { ++mainWindowShown; }
    void CloseMainWindow() override { ++closeRequests; }
    void RunConfigWizard(bool firstStart) override { wizardRuns.push_back(firstStart); }

    // Answers, taken front first.
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<std::string>> officeDirAnswers;
    std::deque<std::optional<std::string>> legacyPathAnswers;
    std::deque<std::optional<std::size_t>> configChoiceAnswers;
    std::deque<int> trayMenuAnswers;
    std::deque<std::optional<int>> dialUpDurationAnswers;

    // What was shown and asked: "Chyba: text", "Informace: text", "Potvrzení: text",
    // "Inicializace MailVyx: initial", "Převzetí konfigurace: path", "Výběr konfigurace: n1|n2".
    std::vector<std::string> transcript;
    std::vector<std::string> errors;
    std::vector<std::vector<std::string>> officeDirRecent;
    std::vector<std::vector<std::string>> configChoices;
    std::vector<std::vector<TrayMenuItem>> trayMenus;
    std::vector<bool> wizardRuns;
    int mainWindowShown = 0;
    int closeRequests = 0;
};

// The engine's answerer; a ScriptedUi with no answers until a host sets its own.
EngineUi& Ui();
// Sets the answerer; nullptr returns to the built-in headless one. The caller keeps `ui` alive.
void SetUi(EngineUi* ui);

}  // namespace engine
