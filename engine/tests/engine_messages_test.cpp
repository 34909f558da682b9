/*
 * Feeds message numbers, kinds and text pointers to the engine's notification handler and checks
 * the log lines and run-state changes each produces. Covered cases include dial-up requests and
 * the back-off after failed dials, going online after a successful dial, texts posted for later
 * delivery and their release, the window while the mail-transfer stop is pending, gateway text
 * splitting, and the tray menu built from the dial-up settings. Each test starts the engine
 * through Init against a written office folder, with NS and LDAP logging on and a named dial-up
 * entry that the dial lines quote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/dialup_control.h"
#include "start_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class EngineMessages : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeOffice();
        engine::TServerSettings s = QuietSettings();
        s.NSLogEnabled = s.LDAPLogEnabled = engine::kOn;
        s.DialUpEntry = "Poskytovatel";
        WriteSettings(s);
        // Every test below relies on an engine that started and has its log open.
        ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    }

    std::size_t LineCount() const { return LogTexts().size(); }

    // The lines a notification added to the log.
    std::vector<std::string> Handle(std::uint32_t msg, std::uintptr_t kind, const char* text) {
        // Compares the log before and after the call, so a handler that adds nothing yields an
        // empty vector. This assumes the handler only appends lines.
        const auto before = LogTexts();
        // The text pointer travels inside the integer parameter, so the string must stay alive
        // until the call returns. The string literals used here do.
        engine::EngineProcessMessage(msg, kind, reinterpret_cast<std::intptr_t>(text));
        const auto after = LogTexts();
        return std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
    }
};

// One row holds the message number, the kind, the text passed as the pointer parameter, and the
// exact lines expected, which is empty when the handler must stay silent.
struct NotificationCase {
    std::uint32_t msg;
    std::uintptr_t kind;
    const char* text;
    std::vector<std::string> lines;
};

TEST_F(EngineMessages, EachKindGivesItsLine) {
    // For each message number, kind 0 logs the text under that service's prefix, known nonzero
    // kinds pick another prefix or behaviour, and an unknown kind gives a fixed error line without
    // the text. Under 1129, kinds 100 and 102 log nothing and 101 logs the bare text. The DHCP and
    // LDAP prefixes have no space after the colon. For 1131, kind 0x12345 prints as wParam=2345,
    // keeping only the low four hex digits, and the pointer prints as eight hex digits.
    const NotificationCase cases[] = {
        {1124, 0, "a", {"SMTP: a"}},
        {1124, 2, "b", {"SMTP: b"}},
        {1124, 5, "x", {"Chybná SMTP zpráva!"}},
        {1126, 0, "c", {"POP3: c"}},
        {1126, 9, "x", {"Chybná POP3 zpráva!"}},
        {1125, 0, "d", {"SOCKS: d"}},
        {1125, 3, "x", {"Chybná SOCKS zpráva!"}},
        {1127, 0, "e", {"NS: e"}},
        {1127, 4, "x", {"Chybná NS zpráva!"}},
        {1129, 0, "f", {"PROXY: f"}},
        {1129, 2, "g", {"FTP: g"}},
        {1129, 3, "h", {"MAP: h"}},
        {1129, 4, "i", {"WWW: i"}},
        {1129, 5, "j", {"DHCP:j"}},
        {1129, 6, "k", {"LDAP:k"}},
        {1129, 50, "l", {"HTTP: l"}},
        {1129, 100, "m", {}},
        {1129, 102, "n", {}},
        {1129, 101, "o", {"o"}},
        {1133, 0, "p", {"RAPROXY: p"}},
        {1133, 7, "x", {"Chybná zpráva od RealAudio proxy!"}},
        {1131, 0x12345, reinterpret_cast<const char*>(0xABCDEF),
         {"SRVR: Message wParam=2345, lParam=00ABCDEF has arrived."}},
        {2024, 0, "cizí text", {"cizí text"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Handle(c.msg, c.kind, c.text), c.lines) << c.msg << " kind " << c.kind;
    }
}

TEST_F(EngineMessages, HandledResultAndTheLogSwitches) {
    // Only the dial message reports itself handled; the tray message, 1132 and an unknown number
    // return false.
    EXPECT_TRUE(engine::EngineProcessMessage(1128, 777, reinterpret_cast<std::intptr_t>(nullptr)));
    EXPECT_FALSE(engine::EngineProcessMessage(1130, 1, 0x200));
    EXPECT_FALSE(engine::EngineProcessMessage(1132, 0, 0));
    EXPECT_FALSE(engine::EngineProcessMessage(5000, 0, 0));

    engine::Engine().Settings.SMTPLogEnabled = engine::kOff;
    EXPECT_TRUE(Handle(1124, 0, "vypnuto").empty());
    // Bit 1: not to the file.
    engine::Engine().Settings.POP3LogFlags = 2;
    EXPECT_TRUE(Handle(1126, 0, "jen do okna").empty());
    // Error lines ignore the switch.
    EXPECT_EQ(Handle(1124, 4, "x"), std::vector<std::string>{"Chybná SMTP zpráva!"});

    // With the W3C access log on, kind 7 lines go only to W3CA.LOG in the program folder and not
    // to the engine log. With the proxy log at 0, kind 8 creates no W3CP.LOG.
    engine::Engine().Settings.W3CAccessLog = 1;
    EXPECT_TRUE(Handle(1129, 7, "GET /index.html 200").empty());
    EXPECT_EQ(testsupport::ReadFile(programDir_ / "W3CA.LOG"), "GET /index.html 200\r\n");
    engine::Engine().Settings.W3CProxyLog = 0;
    Handle(1129, 8, "proxy line");
    EXPECT_FALSE(fs::exists(programDir_ / "W3CP.LOG"));
}

TEST_F(EngineMessages, DialRequestsOfTheProxies) {
    // With dial-on-demand on, kind 1 is a dial request: NS quotes the asking address and the other
    // services log a fixed line. The request sets OnDemandRequest and puts StepCounter at 5. Once
    // OnDemandDialTimes is all zero, the same request logs nothing.
    engine::Engine().Settings.DialOnDemand = engine::kOn;
    EXPECT_EQ(Handle(1127, 1, "10.0.0.5"), std::vector<std::string>{"NS: Požadavek na dial-up připojení od 10.0.0.5"});
    EXPECT_TRUE(engine::RunState().OnDemandRequest);
    EXPECT_EQ(engine::RunState().StepCounter, 5);
    EXPECT_EQ(Handle(1129, 1, ""), std::vector<std::string>{"HTTP: Požadavek na dial-up připojení."});
    EXPECT_EQ(Handle(1125, 1, ""), std::vector<std::string>{"SOCKS: Požadavek na dial-up připojení."});
    EXPECT_EQ(Handle(1133, 1, ""), std::vector<std::string>{"RAPROXY: Požadavek na dial-up připojení."});

    engine::Engine().Settings.OnDemandDialTimes.fill(0);
    EXPECT_TRUE(Handle(1125, 1, "").empty());
}

TEST_F(EngineMessages, DialFailuresDelayTheNextAttempt) {
    // A failure while dialing clears Dialing, logs the library's text and a line naming the entry,
    // and sets StepCounter negative: -30 after the first failure. After four failures DialFailures
    // is 4, and the fifth sets -600 and resets the count to 0.
    engine::RunState().Dialing = true;
    EXPECT_THAT(Handle(1128, 678, "Vzdálený počítač neodpovídá."),
                ElementsAre("DIAL: Vzdálený počítač neodpovídá.",
                            "DIAL: Dial-up připojení\"Poskytovatel\" se nepodařilo navázat."));
    EXPECT_FALSE(engine::RunState().Dialing);
    EXPECT_EQ(engine::RunState().StepCounter, -30);
    for (int i = 0; i < 3; ++i) Handle(1128, 678, "x");
    EXPECT_EQ(engine::RunState().DialFailures, 4);
    Handle(1128, 678, "x");
    EXPECT_EQ(engine::RunState().StepCounter, -600);
    EXPECT_EQ(engine::RunState().DialFailures, 0);

    // Kind 777 is a text, not a failure.
    engine::RunState().StepCounter = 2;
    engine::PostLogMessage(1128, "DIAL: poznámka");
    Pump();
    // StepCounter stays at 2, so the posted text was logged without passing through the failure
    // branch.
    EXPECT_EQ(engine::RunState().StepCounter, 2);
    EXPECT_TRUE(Logged("DIAL: poznámka"));
}

TEST_F(EngineMessages, ConnectedDialUpTakesTheLineOnline) {
    // A kind-0 dial message marks the line online and engine-connected and turns a pending manual
    // connect into a connected one. It also runs onconn.bat from the program folder, sets
    // QueueCountdown to 1 and applies the current proxy flags.
    engine::Engine().Settings.DialUpOn = engine::kOn;
    engine::RunState().Online = false;
    engine::RunState().ManualConnectRequested = true;
    engine::RunState().MailDialActive = true;
    testsupport::WriteFile(programDir_ / "onconn.bat", "rem po připojení\r\n");
    EXPECT_THAT(Handle(1128, 0, ""), ElementsAre("DIAL: Dial-up připojení\"Poskytovatel\" bylo úspěšně navázáno.",
                                                 "ONCONN.BAT nalezen a spuštěn."));
    const auto& r = engine::RunState();
    EXPECT_TRUE(r.Online);
    EXPECT_TRUE(r.ConnectedByEngine);
    EXPECT_TRUE(r.ManualConnected);
    EXPECT_FALSE(r.ManualConnectRequested);
    EXPECT_EQ(r.QueueCountdown, 1);
    EXPECT_EQ(r.AppliedProxyFlags, engine::GetProxyFlags());
}

TEST_F(EngineMessages, PostedTextIsLoggedAndFreedOnce) {
    // A posted text counts as alive until Pump delivers it, and its line appears only after Pump.
    // The count returns to zero for every message number tried.
    engine::PostLogMessage(1129, "Nastavení uloženo správcem.");
    EXPECT_EQ(engine::PostedTextsAlive(), 1);
    EXPECT_FALSE(Logged("Nastavení uloženo správcem."));
    Pump();
    EXPECT_EQ(engine::PostedTextsAlive(), 0);
    EXPECT_TRUE(Logged("Nastavení uloženo správcem."));
    for (std::uint32_t msg : {1124u, 1125u, 1126u, 1127u, 1133u}) engine::PostLogMessage(msg, "text " + std::to_string(msg));
    Pump();
    EXPECT_EQ(engine::PostedTextsAlive(), 0);
    EXPECT_TRUE(Logged("text 1133"));
}

TEST_F(EngineMessages, WhileTheStopWaitsMailLinesAreDroppedButTextsKept) {
    // While MailTransferStop.Pending is negative, SMTP and POP3 notification lines are dropped,
    // but a posted text still reaches the log. Pending is set back to 0 at the end.
    engine::RunState().MailTransferStop.Pending = -1;
    EXPECT_TRUE(Handle(1124, 0, "pozdě").empty());
    EXPECT_TRUE(Handle(1126, 2, "pozdě").empty());
    engine::PostLogMessage(1124, "text při ukončování");
    Pump();
    EXPECT_TRUE(Logged("text při ukončování"));
    engine::RunState().MailTransferStop.Pending = 0;
}

TEST_F(EngineMessages, GatewayTextsArriveLineByLine) {
    // The gateway's text is split at CR LF into one log line per part.
    engine::GateShowText("první\r\ndruhý");
    engine::GateWriteText("do souboru");
    EXPECT_TRUE(Logged("první"));
    EXPECT_TRUE(Logged("druhý"));
    EXPECT_TRUE(Logged("do souboru"));
}

TEST_F(EngineMessages, TrayMenuFollowsTheDialUpState) {
    // With dial-up and dial-on-demand on and the line offline, the menu lists 101, 0, 105, 104, 0
    // and 102, with 101 as the default. Choosing 104 sets OnDemandRequest instead of dialing
    // directly.
    engine::Engine().Settings.DialUpOn = engine::kOn;
    engine::Engine().Settings.DialOnDemand = engine::kOn;
    engine::RunState().Online = false;
    ui_.trayMenuAnswers = {104};
    EXPECT_FALSE(engine::EngineProcessMessage(1130, 1, 0x204));
    ASSERT_EQ(ui_.trayMenus.size(), 1u);
    std::vector<int> ids;
    for (const auto& item : ui_.trayMenus[0]) ids.push_back(item.id);
    EXPECT_THAT(ids, ElementsAre(101, 0, 105, 104, 0, 102));
    EXPECT_TRUE(ui_.trayMenus[0][0].isDefault);
    EXPECT_TRUE(engine::RunState().OnDemandRequest) << "connect took the automatic road";

    // Choosing 105 turns ManualControl on; its item was unchecked in the menu just shown. Its log
    // line appears only after Pump.
    ui_.trayMenuAnswers = {105};
    engine::EngineProcessMessage(1130, 1, 0x204);
    EXPECT_TRUE(engine::RunState().ManualControl);
    EXPECT_TRUE(ui_.trayMenus[1][2].checked == false);
    Pump();
    EXPECT_TRUE(Logged("DIAL: Manuální ovládání navazování dial-up připojení zapojeno."));

    // With dial-up off, the menu shrinks to three items. Choosing 101 shows the main window and
    // clears TrayIconShown, and choosing 102 asks the UI to close.
    engine::Engine().Settings.DialUpOn = engine::kOff;
    engine::RunState().TrayIconShown = true;
    ui_.trayMenuAnswers = {101};
    engine::EngineProcessMessage(1130, 1, 0x204);
    EXPECT_EQ(ui_.trayMenus[2].size(), 3u);
    EXPECT_EQ(ui_.mainWindowShown, 1);
    EXPECT_FALSE(engine::RunState().TrayIconShown);
    ui_.trayMenuAnswers = {102};
    engine::EngineProcessMessage(1130, 1, 0x204);
    EXPECT_EQ(ui_.closeRequests, 1);
}

}  // namespace
}  // namespace enginetest
