/*
 * Holds the dial-up operations that the rest of the engine calls outside the 5-second step. They
 * all work on the shared EngineRunState and the server settings. The manual-control routines set
 * flags such as ManualControl, ManualConnectRequested and HangUpRequested, which the step later
 * turns into dialing or hanging up. HangUpDialUp resets the line state in one place, and
 * UpdateClientsMMF republishes the flags to client programs. StartAutomaticDial and ConnectDialUp
 * choose between prompting an automatic mode and asking the user for a manual duration, while
 * ProcessQueues and RequestRemoteMail tie the dial-up to mail delivery.
 */
#include "engine/dialup_control.h"

#include "common/clock.h"
#include "compat/win/paths.h"
#include "engine/dialup_duration.h"
#include "engine/engine_log.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/engine_ui.h"
#include "engine/internet_servers.h"
#include "engine/run_state.h"
#include "engine/text_utils.h"
#include "outside/gwcore/queue_stats.h"
#include "outside/mailxfer/dialup.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/queues.h"
#include "outside/mailxfer/tray_clients.h"

namespace engine {

namespace {
TServerSettings& S() { return Engine().Settings; }

// Bits of ClientsStateWord published to client programs; UpdateClientsMMF sets each one from a
// single run-state flag or setting.
constexpr std::uint32_t kStateDialUp = 2;
constexpr std::uint32_t kStateOnline = 4;
constexpr std::uint32_t kStateDialing = 8;
constexpr std::uint32_t kStateManual = 16;

// A word of 6 with bit 4 turned off becomes 2, and with bit 8 turned on it becomes 14.
void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
}  // namespace

bool IsTimeAllowed(const TimeMatrix& matrix, common::TDateTime time) {
    const common::CivilTime t = common::DecodeDateTime(time);
    const int day = common::IsoDayOfWeek(time) - 1;  // Monday first
    return matrix[TimeMatrixIndex(day, t.hour, t.minute)] != 0;
}

void PostDialLine(const char* text) { PostLogMessage(kMsgDialUp, text); }

void RequestDialOnDemand() {
    EngineRunState& r = RunState();
    r.OnDemandRequest = true;
    // The request time restarts the on-demand give-up timer in the step, and clearing
    // ProxyIdleSteps keeps the idle count from dropping the fresh request.
    r.OnDemandRequestTime = Engine().TickTime;
    r.ProxyIdleSteps = 0;
    r.StepCounter = 5;
}

void HangUpDialUp() {
    EngineRunState& r = RunState();
    mailxfer::NotifyDialUpEnd();
    if (r.DialConnection2 != 0) mailxfer::HangUpConnection(r.DialConnection2);
    if (r.DialConnection != 0) mailxfer::HangUpConnection(r.DialConnection);
    r.DialConnection2 = 0;
    r.DialConnection = 0;
    // Online is cleared only while dial-up is switched on in the settings; otherwise it keeps its
    // value.
    if (IsOn(S().DialUpOn)) r.Online = false;
    r.ConnectedByEngine = false;
    r.KeepAliveSteps = 0;
    r.HangUpTime = common::GetClock().Now();
    // A manual connection with a time limit hands control back to the automatic modes on hang-up;
    // one without a limit (-1) leaves ManualControl on.
    if (r.ManualControl && r.ManualRemainingSteps != -1) {
        r.ManualControl = false;
        PostDialLine("DIAL: Návrat do automatického řízení dial-up připojení.");
    }
    r.ManualConnectRequested = false;
    r.ManualConnected = false;
    r.ManualRemainingSteps = -1;
    r.Dialing = false;
    r.OnDemandRequest = false;
}

void UpdateClientsMMF() {
    EngineRunState& r = RunState();
    // The bits are updated even when no shared memory exists yet, so the word is current when
    // EnsureClientsMemory creates it.
    SetBit(r.ClientsStateWord, kStateOnline, r.Online);
    SetBit(r.ClientsStateWord, kStateDialUp, IsOn(S().DialUpOn) && r.DialUpSupported);
    SetBit(r.ClientsStateWord, kStateDialing, r.Dialing);
    SetBit(r.ClientsStateWord, kStateManual, r.ManualControl);
    if (!r.ClientsMMFExists) return;
    mailxfer::ClientSlot unused;
    mailxfer::CheckKlientsMMF(r.ClientsHandles, mailxfer::kPublishOnlySlot, r.ClientsStateWord, unused);
}

void ManualDialConnect(int seconds) {
    EngineRunState& r = RunState();
    r.ManualConnectRequested = true;
    if (r.ManualControl) {
        PostDialLine("DIAL: Uživatel si vyžádal navázání dial-up spojení.");
    } else {
        PostDialLine("DIAL: Manuální ovládání navazování dial-up připojení zapojeno - spojení má být navázáno.");
        r.ManualControl = true;
    }
    r.HangUpRequested = false;
    // The limit is counted in 5-second steps: 300 s gives 60 steps and 7 s gives 1, while 0 or a
    // negative value means no limit (-1).
    r.ManualRemainingSteps = seconds <= 0 ? -1 : seconds / 5;
    r.StepCounter = 5;
}

void ManualDialDisconnect(bool stayManual) {
    EngineRunState& r = RunState();
    // Asking to stay manual turns manual control on so the automatic reasons stop. Otherwise
    // manual control with a time limit is ended, and manual control without a limit stays on.
    if (stayManual && !r.ManualControl) {
        r.ManualControl = true;
        PostDialLine("DIAL: Manuální ovládání navazování dial-up připojení zapojeno - spojení nemá být navázáno.");
    } else if (r.ManualControl && r.ManualRemainingSteps > -1) {
        r.ManualControl = false;
        PostDialLine("DIAL: Manuální ovládání navazování dial-up připojení zrušeno.");
    }
    // HangUpRequested makes GetDialReasons return no reason, and every wish that could redial (on
    // demand, mail, POP3, periodic) is cleared together with its counters.
    r.HangUpRequested = true;
    r.OnDemandRequest = false;
    r.MailDialWanted = r.MailDialActive = r.MailDialConnected = false;
    r.MailDialSteps = 0;
    r.POP3DialWanted = r.POP3DialActive = r.POP3DialConnected = false;
    r.POP3DialSteps = 0;
    r.PeriodicWaitSteps = r.PeriodicConnectedSteps = 0;
    r.PeriodicActive = r.PeriodicConnected = false;
}

void ManualDialOn() {
    EngineRunState& r = RunState();
    r.ManualControl = true;
    r.StepCounter = 5;
    PostDialLine("DIAL: Manuální ovládání navazování dial-up připojení zapojeno.");
    r.ManualRemainingSteps = -1;
}

void ManualDialOff() {
    EngineRunState& r = RunState();
    // Unlike ManualDialOn, this also drops a pending connect or hang-up request, so the automatic
    // reasons alone decide from the next step.
    r.ManualControl = r.ManualConnectRequested = r.ManualConnected = r.HangUpRequested = false;
    r.StepCounter = 5;
    PostDialLine("DIAL: Manuální ovládání navazování dial-up připojení zrušeno.");
    r.ManualRemainingSteps = -1;
}

bool StartAutomaticDial() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    const common::TDateTime now = common::GetClock().Now();
    // True means a connection is under way or an automatic mode was prompted; false sends
    // ConnectDialUp to ask the user for a manual duration.
    if (r.Online || r.Dialing) return true;
    if (r.ManualControl) {
        // Manual control with a running limit returns false so the user is asked again; without a
        // limit the connect request is issued directly.
        if (r.ManualRemainingSteps >= 0) return false;
        ManualDialConnect(-1);
        return true;
    }
    // Only the first enabled mode inside its allowed time is prompted, in the order permanent, on
    // demand, periodic.
    if (IsOn(s.DialPermanently) && IsTimeAllowed(s.PermanentDialTimes, now)) {
        r.StepCounter = 5;
        r.DialFailures = 0;
        return true;
    }
    if (IsOn(s.DialOnDemand) && IsTimeAllowed(s.OnDemandDialTimes, now)) {
        RequestDialOnDemand();
        return true;
    }
    if (IsOn(s.DialPeriodically) && IsTimeAllowed(s.PeriodicDialTimes, now)) {
        // One step past the period makes WatchPeriodic start a periodic connection on the next
        // step. With 30 minutes the count becomes 361, the next step raises it to 362, and 362 × 5
        // = 1810 s exceeds 1800 s.
        r.PeriodicWaitSteps = s.DialPeriodMinutes * 60 / 5 + 1;
        r.StepCounter = 5;
        return true;
    }
    return false;
}

void ConnectDialUp() {
    if (StartAutomaticDial()) return;
    // seconds stays -1 unless the user confirms the form.
    if (int seconds = -1; AskDialUpDuration(seconds)) ManualDialConnect(seconds);
}

bool DetectDialUpConnection() {
    EngineRunState& r = RunState();
    mailxfer::DialConnection connection = r.DialConnection;
    // A failed look-up or a zero handle returns false without touching the run state; an adopted
    // connection whose status call fails or reports an error is hung up.
    if (mailxfer::FindDialUpConnection(S().DialUpEntry, connection) != 0 || connection == 0) return false;
    r.DialConnection = connection;
    std::int32_t state = 0, error = 0;
    if (mailxfer::GetDialUpStatus(connection, state, error) != 0 || error != 0) {
        HangUpDialUp();
        return false;
    }
    r.Online = true;
    r.ConnectTime = common::GetClock().Now();
    r.KeepAliveSteps = 0;
    return true;
}

void InitDialUp() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    if (!r.DialUpSupported) {
        LogMsg("DIAL: Nelze inicializovat telefonní připojení sítě.");
        LogMsg("DIAL: Není nainstalováno?");
    }
    // Online is reset before detection so that only a connection actually found counts as up.
    r.Online = false;
    if (DetectDialUpConnection() && IsOn(s.DialUpLogEnabled)) {
        LogMsg("DIAL: Dial-up připojení\"" + s.DialUpEntry + "\" je již navázáno.");
    }
    const common::TDateTime now = common::GetClock().Now();
    // A line found already up inside the periodic times is treated as a periodic connection in
    // progress.
    if (r.Online && IsOn(s.DialPeriodically) && IsTimeAllowed(s.PeriodicDialTimes, now)) {
        r.PeriodicActive = true;
        r.PeriodicConnected = true;
        r.PeriodicWaitSteps = 0;
    }
    // Otherwise the wait starts almost full, so the first periodic dial comes within two steps:
    // with 30 minutes it is 359, and the second step raises it to 361, where 1805 s exceeds 1800
    // s.
    if (IsOn(s.DialPeriodically) && !r.PeriodicActive) r.PeriodicWaitSteps = (s.DialPeriodMinutes * 60 - 5) / 5;
}

void ProcessQueues() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // MailDialWanted is reset on every run and set again below only while the conditions hold.
    mailxfer::ProcessMailQueues(r.QueueBusy, r.Online ? -1 : 0);
    r.MailDialWanted = false;
    if (r.Online || !IsOn(s.DialForMail) || !IsTimeAllowed(s.MailDialTimes, Engine().TickTime)) return;
    std::int32_t ignored = 0, waiting = 0, ageSeconds = 0;
    mailxfer::GetOutQueueInfo(ignored, waiting, ageSeconds);
    common::TDateTime oldestFax = 0;
    const int faxes = gwcore::GetNumberOfInternetFaxesWaitingInQueue(oldestFax);
    // A negative fax count is taken as none. For example, 2 messages and 1 fax give 3; with a
    // minimum of 5 and a maximum age of 10 minutes, a message 600 seconds old still wants a
    // connection.
    const int total = waiting + (faxes > 0 ? faxes : 0);
    // The age counts only when something waits: an empty queue (age 0) must not dial when the oldest
    // message's wait is set to 0 minutes.
    if (total > 0 && (total >= s.MailDialMinimumMessages || ageSeconds / 60 >= s.MailDialMaxAgeMinutes)) {
        r.MailDialWanted = true;
    }
}

int RequestRemoteMail() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // The ETRN countdown is cleared on every attempt, including those that return early for lack
    // of a domain or a server.
    r.ETRNSeconds = 0;
    // The domain comes from ETRNDomain in the run state, then the ETRNArgument setting, then the
    // host name; the server comes from ETRNServer, then the smart host.
    std::string domain = r.ETRNDomain;
    if (domain.empty()) domain = s.ETRNArgument;
    if (domain.empty()) domain = mailxfer::HostName();
    if (domain.empty()) return -1;
    std::string server = s.ETRNServer;
    if (server.empty()) server = s.SmartHost;
    if (server.empty()) return -2;
    int result = mailxfer::RequestSMTPMessages(server, domain);
    LogMsg("Žádost o poštu pro " + domain);
    LogMsg(result == 0 ? "byla úspěšně odeslána na server " + server : "se nepodařilo odeslat na server " + server);
    return result;
}

}  // namespace engine
