/*
 * Runs the engine's once-a-second work in a fixed order. EngineOnTimer stamps the tick time and
 * then, unless the engine is not started, is stopping, has a mail-transfer stop pending or is
 * already inside a tick, calls the day-change, ETRN, dial-up, proxy-flag, queue, POP3,
 * offline-wish and tray steps. The steps share state through RunState() and the settings through
 * S(). POP3Tick sets POP3DialWanted, which OfflineWishes turns into POP3DialActive in the same
 * tick.
 */
#include "engine/engine_tick.h"

#include <algorithm>

#include "common/clock.h"
#include "common/codepage.h"
#include "engine/build_variant.h"
#include "engine/connection_list.h"
#include "engine/dialup_control.h"
#include "engine/dialup_machine.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/gate_link.h"
#include "engine/internet_servers.h"
#include "engine/pop3_collection.h"
#include "engine/run_state.h"
#include "engine/statistics.h"
#include "engine/status_text.h"
#include "outside/mailxfer/log_files.h"
#include "outside/mailxfer/tray_clients.h"

namespace engine {

namespace {

// The same id is used to add, modify and delete the icon, so they all act on one icon.
constexpr std::uint32_t kTrayIconId = 1;

TServerSettings& S() { return Engine().Settings; }

// Clears TickBusy however the tick is left.
struct BusyGuard {
    // Without this, an exception or early return inside a step would leave TickBusy set and block
    // every later tick.
    ~BusyGuard() { RunState().TickBusy = false; }
};

// Runs only when the ISO weekday differs from the stored one, so the day-change block, statistics
// and connection list are written once per day change.
void DayChange() {
    EngineRunState& r = RunState();
    const common::TDateTime now = Engine().TickTime;
    const int day = common::IsoDayOfWeek(now);
    if (day == r.TodayDayOfWeek) return;
    r.TodayDayOfWeek = day;
    WriteLogLine(DayChangeLine(now));
    LogStatistics();
    LogConnections();
    mailxfer::EraseOldStatFiles(S().StatFileDays);
}

void PeriodicETRN() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // Counts every tick and is not reset here; with a 15-minute interval a request needs more than
    // 900 counted seconds.
    ++r.ETRNSeconds;
    if (s.SendETRNPeriodically != 0 && r.ETRNSeconds > s.ETRNIntervalMinutes * 60 && r.MailTransferRunning &&
        IsOn(s.SMTPServerOn) && s.SMTPServiceState == kServiceOn && r.Online) {
        RequestRemoteMail();
    }
}

void DialUpTick() {
    EngineRunState& r = RunState();
    // Connected time counts only while a dial connection exists and the engine is online.
    if (r.DialConnection != 0 && r.Online) {
        ++r.ConnectedSecondsTotal;
        ++r.ConnectedSeconds;
    }
    // With a connection the request hangs up and speeds up the gate. Without one it only clears
    // the online flags and any manual connection, with a log line. Either way the request is
    // cleared.
    if (r.HangUpRequested) {
        if (r.DialConnection != 0) {
            HangUpDialUp();
            SpeedUpGate();
        } else {
            r.Online = false;
            r.ConnectedByEngine = false;
            if (r.ManualConnectRequested || r.ManualConnected) {
                PostDialLine("DIAL: Manuální ovládání navazování dial-up připojení zrušeno.");
                r.ManualConnectRequested = r.ManualConnected = false;
            }
        }
        r.HangUpRequested = false;
    }
    // StepCounter is not reset here.
    if (++r.StepCounter >= kTicksPerStep) DialUpStep();
}

// A countdown of 0 or less means the queues are not timed. Clamping after the decrement makes a
// shortened interval work at once: 600 with a 5-minute interval becomes 300 in this tick. An
// interval of 0 runs the queues once and leaves the countdown at 0, which stops it.
void QueueTick() {
    EngineRunState& r = RunState();
    if (r.QueueCountdown <= 0) return;
    const int interval = GateQueueIntervalMinutes() * 60;
    --r.QueueCountdown;
    r.QueueCountdown = std::min(r.QueueCountdown, interval);
    if (r.QueueCountdown != 0) return;
    if (r.QueueBusy == 0 && r.MailTransferRunning) ProcessQueues();
    r.QueueCountdown = interval;
}

void POP3Tick() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // The check runs once the counter passes 30, so every 31st tick. While transfer or collection
    // is off the counter is not reset, so every later tick checks again.
    if (++r.POP3Seconds <= kPOP3CheckSeconds) return;
    r.POP3DialWanted = false;
    if (!r.MailTransferRunning || !r.POP3CollectionOn || s.POP3ServiceState != kServiceOn) return;
    r.POP3Seconds = 0;
    if (r.Online) {
        CollectPOP3Mailboxes();
    } else if (IsOn(s.DialUpOn) && r.DialUpSupported && IsOn(s.DialForPOP3Mail) &&
               IsTimeAllowed(s.POP3MailDialTimes, Engine().TickTime) && IsPOP3CollectionDue()) {
        r.POP3DialWanted = true;
    }
}

// Acts only while offline with dial-up on and supported. It copies the wishes into the active
// flags and restarts the connected flag and step count of each dial that is active.
void OfflineWishes() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    if (!IsOn(s.DialUpOn) || !r.DialUpSupported || r.Online) return;
    r.MailDialActive = r.MailDialWanted;
    if (r.MailDialActive) {
        r.MailDialConnected = false;
        r.MailDialSteps = 0;
    }
    r.POP3DialActive = r.POP3DialWanted;
    if (r.POP3DialActive) {
        r.POP3DialConnected = false;
        r.POP3DialSteps = 0;
    }
}

// A hidden icon is first re-added through the variant's hook; with no hook or a failed re-add the
// tray is left alone for this tick.
void TrayTick() {
    EngineRunState& r = RunState();
    if (!r.TrayIconShown) {
        auto reAdd = Variant().reAddTrayIcon;
        if (!reAdd || !reAdd()) return;
    }
    const std::string tip = TrayTipText();
    std::string icon;
    // `icon` stays empty unless the online state has changed since the last tick, so a resource
    // name is passed only on a switch.
    if (IsOn(S().DialUpOn) && !r.Online) {
        if (!r.TrayIconOffline) {
            icon = "MICON2";
            r.TrayIconOffline = true;
        }
    } else if (r.TrayIconOffline) {
        icon = "MICON1";
        r.TrayIconOffline = false;
    }
    const std::uint32_t trayMessage = Variant().trayMessage;
    if (mailxfer::TaskBarModifyIcon(r.MainWindow, trayMessage, kTrayIconId, icon, tip)) return;
    // The shell lost the icon (it restarted): put it back.
    mailxfer::TaskBarDeleteIcon(r.MainWindow, kTrayIconId);
    r.TrayIconShown = false;
    r.TrayIconShown = mailxfer::TaskBarAddIcon(r.MainWindow, trayMessage, kTrayIconId, icon, tip);
}

}  // namespace

// Counts characters, not bytes: a 70-character status becomes 60 characters plus "...", 63 in all,
// and a 63-character status stays whole.
std::string TrayTipText() {
    std::string tip = GetStatusBarText();
    if (common::CharCount(tip) > kTrayTipMax) tip = common::CutChars(tip, kTrayTipCut) + "...";
    return tip;
}

void EngineOnTimer() {
    EngineRunState& r = RunState();
    Engine().TickTime = common::GetClock().Now();
    // The tick time is updated even when the rest of the tick is skipped.
    if (!r.EngineStarted || r.MailTransferStop.Pending != 0 || r.EngineStopping || r.TickBusy) return;
    r.TickBusy = true;
    BusyGuard guard;
    const TServerSettings& s = S();

    DayChange();
    PeriodicETRN();
    if (IsOn(s.DialUpOn) && r.DialUpSupported) DialUpTick();
    // The proxies and the clients' shared block are updated only when the dial-on-demand flag or
    // the proxy flags differ from the ones last applied.
    if (!IsOn(s.DialUpOn)) r.NoDialOnDemand = false;
    if (r.NoDialOnDemand != r.AppliedNoDialOnDemand || GetProxyFlags() != r.AppliedProxyFlags) {
        ApplyProxyFlags();
        UpdateClientsMMF();
    }
    QueueTick();
    POP3Tick();
    OfflineWishes();
    TrayTick();
}

}  // namespace engine
