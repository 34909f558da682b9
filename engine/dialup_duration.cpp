/*
 * Fills, shows and evaluates the form that asks how long a manual dial-up should last.
 * AskDialUpDuration builds the first form from the settings and passes it to a replaceable asker
 * or, when none is set, to the engine UI. It then stores the answer back in the settings and
 * converts it to seconds.
 */
#include "engine/dialup_duration.h"

#include "common/codepage.h"
#include "engine/engine_state.h"
#include "engine/engine_ui.h"
#include "engine/text_utils.h"

namespace engine {

namespace {

constexpr const char* kDefaultMinutes = "5";

DialUpDurationAsker& Asker() {
    static DialUpDurationAsker asker;
    return asker;
}

std::optional<DialUpDurationForm> AskThroughUi(const DialUpDurationForm& initial) {
    const std::optional<int> seconds = Ui().AskDialUpDuration();
    if (!seconds) return std::nullopt;
    DialUpDurationForm form = initial;
    form.returnToAutomatic = *seconds >= 0;
    // Seconds from the UI become whole minutes, so 150 gives "2"; a negative answer clears the box
    // and keeps the initial minutes.
    if (form.returnToAutomatic) form.minutes = std::to_string(*seconds / 60);
    return form;
}

// The field's text as minutes; nullopt when it is no number.
std::optional<int> Minutes(const std::string& text) {
    const std::string t = Trim(text);
    // Accepts one to kDurationMinutesDigits digits after trimming, so " 15 " gives 15 while "1.5"
    // or "12345" give nullopt; the digit limit also keeps std::stoi in range.
    if (t.empty() || t.size() > kDurationMinutesDigits) return std::nullopt;
    for (char c : t)
        if (!IsDigitChar(c)) return std::nullopt;
    return std::stoi(t);
}

}  // namespace

void SetDialUpDurationAsker(DialUpDurationAsker asker) { Asker() = std::move(asker); }

DialUpDurationForm InitialDialUpDurationForm() {
    const TServerSettings& s = Engine().Settings;
    DialUpDurationForm form;
    form.returnToAutomatic = s.ReturnToAutomaticDialUp != 0;
    // -1 marks no remembered time; the fallbacks are the on-demand idle time, then the periodic
    // minimum, then five minutes.
    if (s.ReturnToAutomaticDialUpTime != -1) {
        form.minutes = std::to_string(s.ReturnToAutomaticDialUpTime);
    } else if (IsOn(s.DialOnDemand)) {
        form.minutes = std::to_string(s.OnDemandIdleMinutes);
    } else if (IsOn(s.DialPeriodically)) {
        form.minutes = std::to_string(s.DialPeriodMinimumMinutes);
    } else {
        form.minutes = kDefaultMinutes;
    }
    form.minutes = common::CutChars(form.minutes, kDurationMinutesDigits);
    return form;
}

bool AskDialUpDuration(int& seconds) {
    const DialUpDurationForm initial = InitialDialUpDurationForm();
    const std::optional<DialUpDurationForm> answer = Asker() ? Asker()(initial) : AskThroughUi(initial);
    if (!answer) return false;
    TServerSettings& s = Engine().Settings;
    if (answer->returnToAutomatic) {
        s.ReturnToAutomaticDialUp = 1;
        const std::optional<int> minutes = Minutes(answer->minutes);
        // A field that holds no number asks for no limit and is not remembered.
        s.ReturnToAutomaticDialUpTime = minutes.value_or(-1);
        // For example "15" gives 900 seconds.
        seconds = minutes ? *minutes * 60 : -1;
    } else {
        s.ReturnToAutomaticDialUp = 0;
        seconds = -1;
    }
    return true;
}

}  // namespace engine
