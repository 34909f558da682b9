/*
 * Dispatches the engine's window messages. EngineProcessMessage takes the low word of wParam as a
 * kind and passes each library's message to a handler. The handler logs through the service's log
 * switch, accepts connections, requests dial on demand or appends W3C lines. On the mail, proxy,
 * dial-up and web messages, kind 777 carries a heap string from PostLogMessage, which
 * LogPostedText takes over and frees; postedTexts counts the copies in flight. The dial-up handler
 * updates the run state on success or failure, the tray message drives ShowMainWindow and
 * ShowTrayMenu, and LogGateText splits multi-line gateway texts.
 */
#include "engine/engine_messages.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "common/clock.h"
#include "compat/win/paths.h"
#include "compat/win/process.h"
#include "compat/win/window.h"
#include "engine/dialup_control.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/engine_ui.h"
#include "engine/internet_servers.h"
#include "engine/run_state.h"
#include "engine/text_utils.h"
#include "outside/mailxfer/servers.h"
#include "outside/mailxfer/tray_clients.h"

namespace engine {

namespace {

// Raised before each post and lowered when the handler frees the copy or the post fails, so a
// nonzero value once the queue is empty means copies are still alive.
std::atomic<int> postedTexts{0};

constexpr std::uint32_t kLButtonDblClk = 0x203;
constexpr std::uint32_t kRButtonDown = 0x204;
constexpr std::uint32_t kRButtonDblClk = 0x206;

// Command ids of the tray menu items. TrackTrayMenu returns one of them, and any other value falls
// to the default case and does nothing.
enum TrayCommand { kTrayShow = 101, kTrayExit = 102, kTrayHangUp = 103, kTrayConnect = 104, kTrayManual = 105 };

TServerSettings& S() { return Engine().Settings; }

// lParam is read as a sender-owned NUL-terminated string; a zero lParam gives an empty string.
std::string TextOf(std::intptr_t lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text ? std::string(text) : std::string();
}

// Logs and frees a text posted by PostLogMessage.
void LogPostedText(std::intptr_t lParam) {
    // Ownership is taken first, so the string is freed on every path out, including when LogMsg
    // throws. A null lParam frees nothing and leaves the counter alone.
    std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(lParam));
    if (!owned) return;
    --postedTexts;
    LogMsg(*owned);
}

// A service's line through its log switch: file and view as its target bits allow, nothing when off.
void ServiceLine(std::string_view prefix, std::intptr_t lParam, std::int32_t enabled, std::uint8_t flags) {
    // IsOn gates the whole line; the file and view targets are then decided separately from the
    // same switch and flags.
    if (!IsOn(enabled)) return;
    WriteLogTimed(std::string(prefix) + TextOf(lParam), IsLogToFile(enabled, flags), IsLogToDisplay(enabled, flags));
}

bool DialOnProxyRequestAllowed() {
    // A proxy request leads to a dial only when dial on demand is on and the current tick falls
    // within the configured on-demand times.
    return IsOn(S().DialOnDemand) && IsTimeAllowed(S().OnDemandDialTimes, Engine().TickTime);
}

// While the engine's stop is waiting for the mail-transfer library, the SMTP and POP3 text lines
// are dropped.
bool StopWaitsForMailTransfer() { return RunState().MailTransferStop.Pending != 0; }

void HandleMailServer(bool smtp, std::uint16_t kind, std::intptr_t lParam) {
    const TServerSettings& s = S();
    switch (kind) {
    // Kinds 0 and 2 are text lines. Kind 1 carries a connection value in the low 16 bits of
    // lParam.
    case 0:
    case 2:
        if (StopWaitsForMailTransfer()) return;
        if (smtp) {
            ServiceLine("SMTP: ", lParam, s.SMTPLogEnabled, s.SMTPLogFlags);
        } else {
            ServiceLine("POP3: ", lParam, s.POP3LogEnabled, s.POP3LogFlags);
        }
        return;
    case 1:
        if (smtp) {
            mailxfer::AcceptSMTPConnection(static_cast<std::uint16_t>(lParam & 0xFFFF));
        } else {
            mailxfer::POP3AcceptConnection(static_cast<std::uint16_t>(lParam & 0xFFFF));
        }
        return;
    case kEngineTextKind:
        LogPostedText(lParam);
        return;
    default:
        LogMsg(smtp ? "Chybná SMTP zpráva!" : "Chybná POP3 zpráva!");
    }
}

void HandleDialUp(std::uint16_t kind, std::intptr_t lParam) {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    const std::string entry = "\"" + s.DialUpEntry + "\"";
    const bool toFile = IsLogToFile(s.DialUpLogEnabled, s.DialUpLogFlags);
    const bool toView = IsLogToDisplay(s.DialUpLogEnabled, s.DialUpLogFlags);
    // Kind 777 is checked first, so a posted text is never counted as a dial failure.
    if (kind == kEngineTextKind) {
        LogPostedText(lParam);
        return;
    }
    // Every other nonzero kind is a failure: the text and a failure line are logged, the line is
    // hung up and StepCounter becomes -30. On the fifth consecutive failure DialFailures returns
    // to 0 and StepCounter becomes -600 instead.
    if (kind != 0) {
        if (IsOn(s.DialUpLogEnabled)) {
            WriteLogTimed("DIAL: " + TextOf(lParam), toFile, toView);
            WriteLogTimed("DIAL: Dial-up připojení" + entry + " se nepodařilo navázat.", toFile, toView);
        }
        r.Dialing = false;
        HangUpDialUp();
        r.StepCounter = -30;
        if (++r.DialFailures >= 5) {
            r.DialFailures = 0;
            r.StepCounter = -600;
        }
        return;
    }
    if (IsOn(s.DialUpLogEnabled)) {
        WriteLogTimed("DIAL: Dial-up připojení" + entry + " bylo úspěšně navázáno.", toFile, toView);
    }
    // A connect requested by hand counts as a manual connection once it succeeds.
    if (r.ManualConnectRequested) {
        r.ManualConnected = true;
        r.ManualConnectRequested = false;
    }
    r.Online = true;
    r.ConnectedByEngine = true;
    r.ConnectedSeconds = 0;
    // ConnectedSeconds and ConnectTime restart here, so the connection's duration is counted from
    // this success.
    r.ConnectTime = common::GetClock().Now();
    const std::string programDir = ProgramDirText();
    const std::string batch = programDir + "onconn.bat";
    // onconn.bat in the program folder is run only when it exists, and the run is logged.
    if (win::FileExists(batch)) {
        win::ShellExecute("", batch, "", programDir);
        LogMsg("ONCONN.BAT nalezen a spuštěn.");
    }
    // A success also clears the failure and idle counters and the pending on-demand time.
    r.KeepAliveSteps = 0;
    r.DialFailures = 0;
    r.Dialing = false;
    r.ProxyIdleSteps = 0;
    r.OnDemandRequestTime = 0;
    // Each dial reason that was active gets its connected flag set and its step counter cleared. A
    // mail dial also sets QueueCountdown to 1, and a POP3 dial sets POP3Seconds to 30.
    if (r.PeriodicActive) {
        r.PeriodicConnected = true;
        r.PeriodicConnectedSteps = 0;
    }
    if (r.MailDialActive) {
        r.MailDialConnected = true;
        r.MailDialSteps = 0;
        r.QueueCountdown = 1;
    }
    if (r.POP3DialActive) {
        r.POP3DialConnected = true;
        r.POP3DialSteps = 0;
        r.POP3Seconds = 30;
    }
    // Proxy flags and the clients' shared map are refreshed only after the run state shows the
    // line online, and ETRN follows when it is set for connect.
    ApplyProxyFlags();
    UpdateClientsMMF();
    if (IsOn(s.ETRNOnConnect)) RequestRemoteMail();
}

void HandleWebSoft(std::uint16_t kind, std::intptr_t lParam) {
    const TServerSettings& s = S();
    switch (kind) {
    // Kinds 0, 2 and 3 share the proxy log switch; 4, 5 and 6 use the WWW, DHCP and LDAP switches.
    case 0: ServiceLine("PROXY: ", lParam, s.ProxyLogEnabled, s.ProxyLogFlags); return;
    case 1:
        if (DialOnProxyRequestAllowed()) {
            LogMsg("HTTP: Požadavek na dial-up připojení.");
            RequestDialOnDemand();
        }
        return;
    case 2: ServiceLine("FTP: ", lParam, s.ProxyLogEnabled, s.ProxyLogFlags); return;
    case 3: ServiceLine("MAP: ", lParam, s.ProxyLogEnabled, s.ProxyLogFlags); return;
    case 4: ServiceLine("WWW: ", lParam, s.WWWLogEnabled, s.WWWLogFlags); return;
    case 5: ServiceLine("DHCP:", lParam, s.DHCPLogEnabled, s.DHCPLogFlags); return;
    case 6: ServiceLine("LDAP:", lParam, s.LDAPLogEnabled, s.LDAPLogFlags); return;
    case 7:
    case 8:
    case 9: {
        // Kinds 7, 8 and 9 choose the access, proxy or cache W3C switch and its file in the
        // program folder. The line is appended only when the switch is nonzero and does not pass
        // through the engine log.
        const bool on = kind == 7 ? s.W3CAccessLog != 0 : kind == 8 ? s.W3CProxyLog != 0 : s.W3CCacheLog != 0;
        const char* name = kind == 7 ? "W3CA.LOG" : kind == 8 ? "W3CP.LOG" : "W3CC.LOG";
        if (on) AppendLineToFile(ProgramDirText() + name, TextOf(lParam));
        return;
    }
    // Kind 101 is logged without any service switch.
    case 101: LogMsg(TextOf(lParam)); return;
    case kEngineTextKind: LogPostedText(lParam); return;
    default:
        // Any other kind up to 99 is an HTTP line under the WWW switch. Kinds above 99, other than
        // 101 and 777, are dropped silently.
        if (kind <= 99) ServiceLine("HTTP: ", lParam, s.WWWLogEnabled, s.WWWLogFlags);
    }
}

// The SOCKS, DNS and streaming proxies share one pattern.
void HandleProxy(std::string_view prefix, std::string_view requestLine, bool requestNamesClient,
                 std::string_view errorLine, std::int32_t enabled, std::uint8_t flags, std::uint16_t kind,
                 std::intptr_t lParam) {
    switch (kind) {
    case 0: ServiceLine(prefix, lParam, enabled, flags); return;
    case 1:
        if (DialOnProxyRequestAllowed()) {
            // Only the name-server caller sets requestNamesClient, which appends the client text
            // from lParam to the request line.
            LogMsg(requestNamesClient ? std::string(requestLine) + TextOf(lParam) : std::string(requestLine));
            RequestDialOnDemand();
        }
        return;
    case kEngineTextKind: LogPostedText(lParam); return;
    // Every kind other than 0, 1 and 777 logs the caller's error line.
    default: LogMsg(errorLine);
    }
}

// Zero-padded uppercase hex of at least `digits` characters, cut to the last `digits` when longer;
// for example, 0x12345 with 4 digits prints "12345" and returns "2345".
std::string Hex(std::uint64_t value, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    std::string text(buffer);
    return text.size() > static_cast<std::size_t>(digits) ? text.substr(text.size() - digits) : text;
}

}  // namespace

bool EngineProcessMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Only the low 16 bits of wParam form the kind, and 777 fits within them.
    const std::uint16_t kind = static_cast<std::uint16_t>(wParam & 0xFFFF);
    const TServerSettings& s = S();
    switch (message) {
    case kMsgSMTP: HandleMailServer(true, kind, lParam); return true;
    case kMsgPOP3: HandleMailServer(false, kind, lParam); return true;
    // SOCKS and the streaming proxy share the proxy log switch; the name server has a switch of
    // its own.
    case kMsgSocks:
        HandleProxy("SOCKS: ", "SOCKS: Požadavek na dial-up připojení.", false, "Chybná SOCKS zpráva!",
                    s.ProxyLogEnabled, s.ProxyLogFlags, kind, lParam);
        return true;
    case kMsgNameServer:
        HandleProxy("NS: ", "NS: Požadavek na dial-up připojení od ", true, "Chybná NS zpráva!", s.NSLogEnabled,
                    s.NSLogFlags, kind, lParam);
        return true;
    case kMsgRAProxy:
        HandleProxy("RAPROXY: ", "RAPROXY: Požadavek na dial-up připojení.", false,
                    "Chybná zpráva od RealAudio proxy!", s.ProxyLogEnabled, s.ProxyLogFlags, kind, lParam);
        return true;
    case kMsgDialUp: HandleDialUp(kind, lParam); return true;
    case kMsgWebSoft: HandleWebSoft(kind, lParam); return true;
    case kMsgTray:
        // The tray message is reported as not handled even after it has been acted on.
        if (lParam == kLButtonDblClk || lParam == kRButtonDblClk) {
            ShowMainWindow();
        } else if (lParam == kRButtonDown) {
            ShowTrayMenu();
        }
        return false;
    case kMsgDiagnostic:
        // lParam is cut to 32 bits before formatting, so it always prints as 8 hex digits.
        LogMsg("SRVR: Message wParam=" + Hex(kind, 4) + ", lParam=" + Hex(static_cast<std::uint32_t>(lParam), 8) +
               " has arrived.");
        return true;
    case kMsgOutsideText: LogMsg(TextOf(lParam)); return true;
    default: return false;
    }
}

void PostLogMessage(std::uint32_t message, std::string_view text) {
    const win::HWND window = RunState().MainWindow;
    // Without a main window the text is logged directly on the calling thread.
    if (window != 0) {
        auto copy = std::make_unique<std::string>(text);
        // Counted before the post, so the count can never be low while the handler is already
        // freeing the copy.
        ++postedTexts;
        if (win::PostMessage(window, message, kEngineTextKind, reinterpret_cast<std::intptr_t>(copy.get()))) {
            // Released only after a successful post. On failure the unique_ptr frees the copy at
            // the end of the scope and the line is logged directly.
            copy.release();  // the handler owns it now
            return;
        }
        --postedTexts;
    }
    LogMsg(text);
}

int PostedTextsAlive() { return postedTexts.load(); }

void ShowMainWindow() {
    EngineRunState& r = RunState();
    // Does nothing unless the icon is shown; the window is shown before the icon is deleted.
    if (!r.TrayIconShown) return;
    Ui().ShowMainWindow();
    mailxfer::TaskBarDeleteIcon(r.MainWindow, 1);
    r.TrayIconShown = false;
}

void ShowTrayMenu() {
    EngineRunState& r = RunState();
    const TServerSettings& s = S();
    // The manual flag is captured when the menu opens, because the manual choice acts only if the
    // flag still has that value after TrackTrayMenu returns.
    const bool manualAtOpen = r.ManualControl;
    std::vector<TrayMenuItem> items;
    items.push_back({kTrayShow, "&Zobrazit", true, false});
    items.push_back({});
    // Dial-up items appear only when dial-up is on, offering hang-up or connect according to
    // Online; a default item sits between the groups.
    if (IsOn(s.DialUpOn)) {
        items.push_back({kTrayManual, "Manuální řízení dial-up připojení", false, manualAtOpen});
        if (r.Online) {
            items.push_back({kTrayHangUp, "Rozpojit &dial-up spojení", false, false});
        } else {
            items.push_back({kTrayConnect, "Navázat &dial-up spojení", false, false});
        }
        items.push_back({});
    }
    items.push_back({kTrayExit, "&Konec", false, false});

    switch (Ui().TrackTrayMenu(items)) {
    case kTrayShow: ShowMainWindow(); break;
    case kTrayExit: Ui().CloseMainWindow(); break;
    case kTrayHangUp: {
        // The notice appears only when the hang-up falls within the permanent-dial times and
        // manual control is not yet on. ManualDialDisconnect is told whether the period is
        // permanent in either case.
        const bool permanent = IsOn(s.DialPermanently) && IsTimeAllowed(s.PermanentDialTimes, Engine().TickTime);
        if (permanent && !r.ManualControl) {
            Ui().ShowInfo(
                "Protože chcete rozpojit dial-up spojení v období, kdy má být podle konfigurace\r\n"
                "udržováno trvale, program přechází do režimu ručního řízení");
        }
        ManualDialDisconnect(permanent);
        break;
    }
    case kTrayConnect: ConnectDialUp(); break;
    case kTrayManual:
        // Toggles only when the flag still matches its value at menu open, so a change made while
        // the menu was open is not undone.
        if (manualAtOpen && r.ManualControl) {
            ManualDialOff();
        } else if (!manualAtOpen && !r.ManualControl) {
            ManualDialOn();
        }
        break;
    default: break;
    }
}

void LogGateText(std::uint32_t message, std::string_view text) {
    // A text may hold several lines; each line is logged on its own.
    std::size_t pos = 0;
    // Splits on CR, LF or CR LF. With kMsgGateWrite each line goes only to the file; otherwise it
    // goes to file and view, always time-stamped. An empty text logs nothing, a trailing break
    // adds no empty last line, and "a\n\nb" logs "a", an empty line and "b".
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (message == kMsgGateWrite) {
            LogToFileOnly(line);
        } else {
            LogEvent(line);
        }
        if (end == std::string_view::npos) break;
        pos = end + 1;
        // A CR directly followed by LF counts as one break, so CR LF gives no empty line in
        // between.
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
}

}  // namespace engine
