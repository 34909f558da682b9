/*
 * Runs one step of the dial-up state machine. DialUpStep calls a fixed series of watchers that
 * update the counters and wishes in the shared EngineRunState. ActOnReasons then asks
 * GetDialReasons whether anything wants the line, and dials, keeps the line or hangs up. A dial in
 * progress ends the step early, so the watchers run only when no dial is pending. Every count is
 * in steps of kSecondsPerStep seconds, so limits given in minutes are compared as steps × 5
 * against minutes × 60.
 */
#include "engine/dialup_machine.h"

#include <string>

#include "common/clock.h"
#include "common/codepage.h"
#include "compat/win/fold.h"
#include "engine/connection_counts.h"
#include "engine/connection_list.h"
#include "engine/dialup_control.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/gate_link.h"
#include "engine/internet_servers.h"
#include "engine/proxy_libs.h"
#include "engine/run_state.h"
#include "engine/text_utils.h"
#include "outside/gwcore/core.h"
#include "outside/mailxfer/counters.h"
#include "outside/mailxfer/dialup.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/tray_clients.h"

namespace engine {

namespace {

constexpr int kSecondsPerStep = 5;
constexpr std::size_t kMaxErrorText = 255;
// 0.014 of a day is about 20.2 minutes, the give-up time that the on-demand log line reports as 20
// minutes.
constexpr double kOnDemandGiveUpDays = 0.014;
constexpr std::uint32_t kGateServiceFax = 1;
// Twenty-five steps pass before 25 × 5 = 125 s exceeds this limit.
constexpr int kMailDialHoldSeconds = 120;

TServerSettings& S() { return Engine().Settings; }
common::TDateTime Tick() { return Engine().TickTime; }
bool Allowed(const TimeMatrix& m) { return IsTimeAllowed(m, Tick()); }

std::string QuotedEntry() { return "\"" + S().DialUpEntry + "\""; }

// A DIAL line of the tick, written only while the dial-up log is switched on; the tick's own lines go
// to file and view whatever the switch's target bits say (those steer the notifications' lines).
void DialLog(const std::string& text) {
    if (IsOn(S().DialUpLogEnabled)) LogMsg(text);
}

void EnsureClientsMemory() {
    EngineRunState& r = RunState();
    if (r.ClientsMMFExists) return;
    const std::string office = mailxfer::GetOfficeName();
    // Created once; the current state word is handed over and then published again through
    // UpdateClientsMMF.
    r.ClientsMMFExists = mailxfer::SetLegacyhubMMF(r.MainWindow, r.ClientsStateWord, office, r.ClientsHandles);
    UpdateClientsMMF();
}

// Returns true when the step ends here because a dial is under way.
bool WatchDialing() {
    EngineRunState& r = RunState();
    if (!r.Dialing) return false;
    // The step that pushes the count past kMaxDialWaitSteps gives up, about 300 seconds after the
    // dial; it still returns true, so nothing else runs in that step.
    if (++r.DialWaitSteps > kMaxDialWaitSteps) {
        HangUpDialUp();
        r.Dialing = false;
        r.ManualConnectRequested = false;
        LogMsg("DIAL: Spojení se nepodařilo navázat do " + std::to_string(kMaxDialWaitSteps * kSecondsPerStep) +
               " sec.");
        UpdateClientsMMF();
        SpeedUpGate();
    }
    return true;
}

void WatchLine() {
    EngineRunState& r = RunState();
    if (!r.Online) return;
    std::int32_t state = 0, error = 0;
    const int failed = mailxfer::GetDialUpStatus(r.DialConnection, state, error);
    // An error text is logged only when the status call itself worked and reported an error code;
    // a failed call just logs the break.
    if (failed == 0 && error == 0) return;
    if (failed == 0) DialLog("DIAL: " + common::CutChars(mailxfer::GetDialUpErrorText(error), kMaxErrorText));
    DialLog("DIAL: Dial-up připojení" + QuotedEntry() + " bylo přerušeno!");
    HangUpDialUp();
    ApplyProxyFlags();
    UpdateClientsMMF();
}

void WatchManualLimit() {
    EngineRunState& r = RunState();
    // The limit counts down only while the line is up, and a step that finds it at 0 returns to
    // automatic control.
    if (!r.Online || !r.ManualControl || r.ManualRemainingSteps == -1) return;
    if (r.ManualRemainingSteps == 0) {
        r.ManualControl = r.ManualConnectRequested = r.ManualConnected = r.HangUpRequested = false;
        PostDialLine("DIAL: Návrat do automatického řízení dial-up připojení.");
        r.ManualRemainingSteps = -1;
    } else {
        --r.ManualRemainingSteps;
    }
}

void DropOnDemandRequest(const char* reason) {
    EngineRunState& r = RunState();
    r.OnDemandRequest = false;
    LogMsg(reason);
    LogMsg("PROXY/SOCKS:  - požadavek zrušen.");
}

void WatchOnDemand() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    if (r.Online) {
        // The client programs are polled without the offline request line, which is meant only
        // while offline.
        PollClientPrograms(false);
        if (!IsOn(s.DialOnDemand)) {
            r.OnDemandRequest = false;
            return;
        }
        ProxyLibraries& p = Proxies();
        int activity = 0;
        if (r.NameServerRunning) activity += p.SetNameServerFlags(GetNSFlags());
        if (r.SocksRunning) activity += p.SetSocksFlags(GetSocksFlags());
        const std::uint32_t proxyWord = GetProxyFlags();
        activity += p.CheckWebSoft(proxyWord);
        activity += p.RAProxyParams(0, proxyWord);
        // Any activity reported by the name server, SOCKS, web or streaming libraries, or an open
        // proxy connection, resets the idle count and renews the request when its time allows.
        if (activity == 0 && GetProxyConnectionCount() == 0) {
            ++r.ProxyIdleSteps;
        } else {
            r.ProxyIdleSteps = 0;
            if (Allowed(s.OnDemandDialTimes)) r.OnDemandRequest = true;
        }
        // With 10 minutes, for example, the request is dropped on the 121st idle step, when 605 s
        // exceed 600 s.
        if (r.ProxyIdleSteps * kSecondsPerStep > s.OnDemandIdleMinutes * 60 && r.OnDemandRequest) {
            r.OnDemandRequest = false;
            LogMsg("PROXY/SOCKS: " + std::to_string(s.OnDemandIdleMinutes) +
                   " minut uplynulo bez požadavku na PROXY/SOCKS server.");
        } else if (!Allowed(s.OnDemandDialTimes) && r.OnDemandRequest) {
            r.OnDemandRequest = false;
            LogMsg("PROXY/SOCKS: V tomto čase není spojení na požadavek na PROXY/SOCKS konfigurováno.");
        }
        return;
    }
    if (r.OnDemandRequest && !Allowed(s.OnDemandDialTimes)) {
        DropOnDemandRequest("PROXY/SOCKS: V tomto čase není spojení na požadavek na PROXY/SOCKS konfigurováno.");
    }
    if (!r.OnDemandRequest) return;
    // A request with no time is stamped now; an older one is dropped once the tick passes its time
    // by kOnDemandGiveUpDays.
    if (r.OnDemandRequestTime != 0) {
        if (Tick() > r.OnDemandRequestTime + kOnDemandGiveUpDays) {
            DropOnDemandRequest(
                "PROXY/SOCKS: 20 minut se nepodařilo navázat dial-up spojení na základě požadavku na PROXY/SOCKS");
        }
    } else {
        r.OnDemandRequestTime = Tick();
    }
}

void WatchPeriodic() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    if (!IsOn(s.DialPeriodically)) {
        r.PeriodicActive = false;
        return;
    }
    if (r.Online) {
        // Connected steps are counted only for a periodic connection; after
        // DialPeriodMinimumMinutes the periodic wish ends and the line can be hung up if nothing
        // else wants it.
        if (r.PeriodicActive && r.PeriodicConnected) {
            ++r.PeriodicConnectedSteps;
            if (r.PeriodicConnectedSteps * kSecondsPerStep > s.DialPeriodMinimumMinutes * 60) r.PeriodicActive = false;
        }
    } else if (!r.ManualControl) {
        ++r.PeriodicWaitSteps;
        if (r.PeriodicWaitSteps * kSecondsPerStep > s.DialPeriodMinutes * 60 && Allowed(s.PeriodicDialTimes)) {
            r.PeriodicActive = true;
            r.PeriodicConnected = false;
            r.PeriodicWaitSteps = 0;
        }
    }
}

// Ends a mail or POP3 wish once its connection held long enough and no mail session is open.
void WatchMailWish(std::int32_t enabled, bool& active, bool connected, int& steps) {
    if (!IsOn(enabled)) {
        active = false;
        return;
    }
    if (!RunState().Online || !active || !connected) return;
    ++steps;
    // With the 120-second hold the wish ends on the 25th connected step, provided no mail session
    // is open.
    if (steps * kSecondsPerStep > kMailDialHoldSeconds && mailxfer::GetSessionCount() == 0) active = false;
}

void Dial() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    DialLog("DIAL: Navazuji dial-up připojení" + QuotedEntry() + "...");
    // Dialing is published before the library call so client programs see it during the dial. The
    // outcome arrives later through kMsgDialUp, and WatchDialing gives up if it never comes.
    r.Dialing = true;
    r.DialWaitSteps = 0;
    UpdateClientsMMF();
    mailxfer::DialConnection connection = r.DialConnection;
    const int result =
        mailxfer::DialUp(s.DialUpEntry, s.DialUpUserName, s.DialUpPassword, connection, r.MainWindow, kMsgDialUp);
    r.DialConnection = connection;
    if (result == 0) return;
    // -1 marks the dial-up interface as unusable; any non-zero result clears the dialing and
    // manual-connect flags.
    if (result == -1) {
        r.DialUpSupported = false;
        LogMsg("DIAL: RAS API nepracuje.");
    }
    LogMsg("Chyba při navazování spojení (" + std::to_string(result) + ").");
    r.ManualConnectRequested = false;
    r.Dialing = false;
}

void ActOnReasons() {
    EngineRunState& r = RunState();
    const int reasons = GetDialReasons();
    if (reasons != 0) {
        r.KeepAliveSteps = 0;
        // An existing connection of the entry is adopted before a new dial is started.
        if (!r.Online && !r.Dialing && !DetectDialUpConnection()) Dial();
        return;
    }
    if (r.Online) {
        if (GetActiveConnectionCount() > 0) {
            // Open TCP/IP connections keep the line up; the line and the connection list are
            // logged on the first such step and every kKeepAliveLogSteps steps after, that is
            // every 5 minutes.
            if (r.KeepAliveSteps % kKeepAliveLogSteps == 0) {
                LogMsg("DIAL: Dial-up spojení je udržováno kvůli navázaným TCP/IP spojením.");
                LogConnections();
            }
            ++r.KeepAliveSteps;
        } else {
            // With no reasons and no open connections the line is hung up, and the proxies, client
            // programs and gateway are told it is free.
            HangUpDialUp();
            ApplyProxyFlags();
            UpdateClientsMMF();
            SpeedUpGate();
            DialLog("DIAL: Dial-up připojení" + QuotedEntry() + " ukončeno.");
        }
    }
    r.DialFailures = 0;
}

}  // namespace

int GetDialReasons() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    int reasons = 0;
    // A hang-up request outranks everything. A manual connect request or connection gives only the
    // manual reason. Manual control otherwise keeps an existing line with the manual reason but
    // never dials.
    if (r.HangUpRequested) {
        reasons = 0;
    } else if (r.ManualConnectRequested || r.ManualConnected) {
        reasons = fdManualDial;
    } else if (!r.ManualControl) {
        if (IsOn(s.DialPermanently) && Allowed(s.PermanentDialTimes)) reasons += fdDialTrvale;
        if (IsOn(s.DialPeriodically) && Allowed(s.PeriodicDialTimes) && r.PeriodicActive) reasons += fdDialSPeriodou;
        if (r.OnDemandRequest && IsOn(s.DialOnDemand) && Allowed(s.OnDemandDialTimes)) reasons += fdDialOnDemand;
        if (r.MailDialActive && IsOn(s.DialForMail) && Allowed(s.MailDialTimes)) reasons += fdDialMail;
        if (r.POP3DialActive && IsOn(s.DialForPOP3Mail) && Allowed(s.POP3MailDialTimes)) reasons += fdDialMailPOP3;
        if (r.ClientDialRequest) reasons += fdMMFKlientDial;
    } else {
        reasons = r.Online ? fdManualDial : 0;
    }
    // NoDialOnDemand is true only when nothing wants the line and dial on demand is off or outside
    // its times.
    r.NoDialOnDemand = reasons == 0 && !(IsOn(s.DialOnDemand) && Allowed(s.OnDemandDialTimes));
    return reasons;
}

void PollClientPrograms(bool offlineRequestLine) {
    EngineRunState& r = RunState();
    if (!r.ClientsMMFExists) {
        r.ClientDialRequest = false;
        return;
    }
    bool requested = false;
    for (int slot = 0; slot < static_cast<int>(mailxfer::kClientSlots); ++slot) {
        mailxfer::ClientSlot client;
        // Reading stops at the first slot that fails.
        if (mailxfer::CheckKlientsMMF(r.ClientsHandles, slot, r.ClientsStateWord, client) != 0) break;
        if (!client.message.empty()) {
            LogMsg("EXTRN: " + (client.name.empty() ? std::string() : client.name + ": ") + client.message);
        }
        if (client.request) {
            // The offline request line is written only when a request appears and none was noted
            // before, so a waiting client does not repeat it every step.
            if (offlineRequestLine && !r.Online && !r.ClientDialRequest) {
                LogMsg("EXTRN: Požadavek na dial-up připojení od\"" + client.name + "\".");
            }
            requested = true;
        }
    }
    // The request flag reflects only this poll, so it falls back to false once no client asks.
    r.ClientDialRequest = requested;
}

void SpeedUpGate() {
    const EngineRunState& r = RunState();
    // The gateway is woken only when dial-up is on, the gateway is started, its thread state is -1
    // and its service flags include the fax bit.
    if (!IsOn(S().DialUpOn) || !IsGateStarted() || GetGateThreadState() != -1) return;
    if (!(GateServiceFlags() & kGateServiceFax)) return;
    // The gateway names no device of its own, so only an unnamed modem counts as shared.
    if (!win::EqualsNoCase("", r.ModemDeviceName)) return;
    gwcore::SpeedUp(0);
}

void DialUpStep() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    r.StepCounter = 0;
    EnsureClientsMemory();
    // A line marked up without a connection handle is taken as down.
    if (r.DialConnection == 0 && r.Online) r.Online = false;
    if (WatchDialing()) return;
    // The line is checked before the reasons, so a dropped line counts as offline and can be
    // redialed in the same step.
    WatchLine();
    WatchManualLimit();
    WatchOnDemand();
    WatchPeriodic();
    WatchMailWish(s.DialForMail, r.MailDialActive, r.MailDialConnected, r.MailDialSteps);
    WatchMailWish(s.DialForPOP3Mail, r.POP3DialActive, r.POP3DialConnected, r.POP3DialSteps);
    PollClientPrograms(true);
    ActOnReasons();
}

}  // namespace engine
