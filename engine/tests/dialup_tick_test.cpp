// The dial-up state machine driven by the one-second tick over a scripted line.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "tick_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Nothing dials in the first four ticks. The fifth tick dials with the entry's user and password,
// and the published state word gains its 8 bit while dialing.
TEST_F(TickTest, PermanentDialingDialsAtTheFifthTickWithTheEntryUserAndPassword) {
    Tick(4);
    EXPECT_EQ(CallCount("DialUp("), 0u);
    Tick();
    ASSERT_EQ(CallCount("DialUp("), 1u);
    const auto pending = mailxfer::control::PendingDial();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->entry, "Provider");
    EXPECT_EQ(pending->user, "jan");
    EXPECT_EQ(pending->password, "tajne");
    EXPECT_THAT(mailxfer::control::Calls(),
                Contains("DialUp(Provider,jan," + std::to_string(window_) + ",1128)"));
    EXPECT_TRUE(Logged("DIAL: Navazuji dial-up připojení\"Provider\"..."));
    EXPECT_TRUE(engine::RunState().Dialing);
    EXPECT_EQ(*mailxfer::control::PublishedStateWord() & 8u, 8u);
}

TEST_F(TickTest, TickDialLinesIgnoreTheTargetBitsOfTheDialUpLog) {
    engine::Engine().Settings.DialUpLogFlags = 3;  // neither view nor file
    Connect();
    EXPECT_TRUE(Logged("DIAL: Navazuji dial-up připojení\"Provider\"..."));
    // The notification's own line follows the target bits.
    EXPECT_FALSE(Logged("DIAL: Dial-up připojení\"Provider\" bylo úspěšně navázáno."));
    // Initializing with the line already up logs that it is already connected and keeps Online
    // set.
    engine::InitDialUp();
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" je již navázáno."));
    EXPECT_TRUE(engine::RunState().Online);
}

// The batch file is written as an executable shell script in the program folder. The test waits
// for its marker file instead of checking at once.
TEST_F(TickTest, ConnectionRunsTheBatchFileOfTheProgramFolder) {
    const fs::path marker = programDir_ / "ran.txt";
    testsupport::WriteFile(programDir_ / "onconn.bat", "#!/bin/sh\necho connected > \"" + marker.string() + "\"\n");
    ::chmod((programDir_ / "onconn.bat").c_str(), 0755);
    Connect();
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" bylo úspěšně navázáno."));
    EXPECT_TRUE(Logged("ONCONN.BAT nalezen a spuštěn."));
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    // Once the line is connected, the state word's 4 bit is set.
    EXPECT_EQ(*mailxfer::control::PublishedStateWord() & 4u, 4u);
}

TEST_F(TickTest, MissingBatchFileIsNoError) {
    Connect();
    EXPECT_FALSE(Logged("ONCONN.BAT nalezen a spuštěn."));
    Tick(5);
    EXPECT_TRUE(engine::RunState().Online);
}

// With permanent dialing off and nothing else holding the line, it stays up for four more ticks
// and is hung up at the fifth, the next step. The handle is saved first because the hang-up zeroes
// DialConnection.
TEST_F(TickTest, WithoutReasonTheLineIsHungUpAndLogged) {
    Connect();
    const auto handle = engine::RunState().DialConnection;
    engine::Engine().Settings.DialPermanently = 0;
    Tick(4);
    EXPECT_TRUE(engine::RunState().Online);
    Tick();
    EXPECT_FALSE(engine::RunState().Online);
    EXPECT_EQ(engine::RunState().DialConnection, 0u);
    EXPECT_THAT(mailxfer::control::Calls(), Contains("HangUpConnection(" + std::to_string(handle) + ")"));
    EXPECT_EQ(mailxfer::control::NotifyDialUpEndCount(), 1);
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" ukončeno."));
    EXPECT_TRUE(mailxfer::control::Connections().empty());
}

// An open mail session keeps the line up. The keep-up line is logged at the first step and then
// only after 60 more steps: 5 + 295 ticks still show one, and the next step adds a second. Once
// the sessions are cleared, the following step hangs up.
TEST_F(TickTest, OpenConnectionsKeepTheLineUpAndAreListedEveryFiveMinutes) {
    Connect();
    engine::RunState().MailTransferRunning = true;
    mailxfer::control::AddSession({"mx.example.cz", mailxfer::kOutgoing, clock_->Now(), "smtp", 7, 10, 20});
    engine::Engine().Settings.DialPermanently = 0;
    Tick(5);
    const std::string keep = "DIAL: Dial-up spojení je udržováno kvůli navázaným TCP/IP spojením.";
    EXPECT_EQ(LogCount(keep), 1u);
    EXPECT_EQ(LogCount("Navázaná spojení:"), 1u);
    Tick(59 * 5);
    EXPECT_EQ(LogCount(keep), 1u);
    Tick(5);
    EXPECT_EQ(LogCount(keep), 2u);
    EXPECT_TRUE(engine::RunState().Online);
    mailxfer::control::ClearSessions();
    Tick(5);
    EXPECT_FALSE(engine::RunState().Online);
}

// After the dial at tick 5, 300 more ticks (60 steps) are not yet enough. The give-up comes at the
// next step; it hangs up once and clears both the pending dial and the state word's 8 bit.
TEST_F(TickTest, DialWithoutAnswerIsGivenUpAfterSixtySteps) {
    ASSERT_EQ(TicksUntilDial(5), 5);
    const std::string line = "DIAL: Spojení se nepodařilo navázat do 300 sec.";
    Tick(60 * 5);
    EXPECT_FALSE(Logged(line));
    EXPECT_TRUE(engine::RunState().Dialing);
    Tick(5);
    EXPECT_TRUE(Logged(line));
    EXPECT_FALSE(engine::RunState().Dialing);
    EXPECT_FALSE(mailxfer::control::PendingDial());
    EXPECT_EQ(CallCount("HangUpConnection("), 1u);
    EXPECT_EQ(*mailxfer::control::PublishedStateWord() & 8u, 0u);
}

// Each dial fails with 678, and TicksUntilDial counts the ticks to the next dial. The sixth gap is
// back to 35, so the long wait also restarts the failure count.
TEST_F(TickTest, RepeatedFailuresBackOffAndTheFifthWaitsTenMinutes) {
    ASSERT_EQ(TicksUntilDial(5), 5);
    std::vector<int> gaps;
    for (int failure = 1; failure <= 6; ++failure) {
        ASSERT_TRUE(mailxfer::control::CompleteDial(678));
        Pump();
        gaps.push_back(TicksUntilDial(700));
    }
    // -30 and then five ticks to the step; after the fifth failure -600.
    EXPECT_EQ(gaps, (std::vector<int>{35, 35, 35, 35, 605, 35}));
    EXPECT_TRUE(Logged("DIAL: Vzdálený počítač neodpovídá."));
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" se nepodařilo navázat."));
}

// A library error code is logged with its number and ends the attempt. A result of -1 marks
// dial-up as unsupported, and after that no tick dials again.
TEST_F(TickTest, DialUpErrorsOfTheLibraryAreLogged) {
    mailxfer::control::SetNextResult("DialUp", 633);
    Tick(5);
    EXPECT_TRUE(Logged("Chyba při navazování spojení (633)."));
    EXPECT_FALSE(engine::RunState().Dialing);
    mailxfer::control::SetNextResult("DialUp", -1);
    Tick(5);
    EXPECT_TRUE(Logged("DIAL: RAS API nepracuje."));
    EXPECT_FALSE(engine::RunState().DialUpSupported);
    const auto dials = CallCount("DialUp(");
    Tick(20);
    EXPECT_EQ(CallCount("DialUp("), dials);
}

// Breaking the established connection with 629 is reported at the next step and takes the server
// offline.
TEST_F(TickTest, DroppedLineIsReportedAndHungUp) {
    Connect();
    ASSERT_TRUE(mailxfer::control::BreakConnection(engine::RunState().DialConnection, 629));
    Tick(5);
    EXPECT_TRUE(Logged("DIAL: Připojení bylo ukončeno vzdáleným počítačem."));
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" bylo přerušeno!"));
    EXPECT_FALSE(engine::RunState().Online);
}

// 120 seconds make 24 steps. They count down to 0 while the line stays up, and the step after that
// returns control to automatic mode, which hangs up because permanent dialing is off.
TEST_F(TickTest, ManualConnectionForTwoMinutesEndsAfterItsSteps) {
    engine::Engine().Settings.DialPermanently = 0;
    engine::ManualDialConnect(120);
    EXPECT_EQ(engine::RunState().ManualRemainingSteps, 24);
    Tick();
    ASSERT_EQ(CallCount("DialUp("), 1u);
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    ASSERT_TRUE(engine::RunState().ManualConnected);
    EXPECT_TRUE(Logged("DIAL: Manuální ovládání navazování dial-up připojení zapojeno - spojení má být navázáno."));
    Tick(24 * 5);
    EXPECT_TRUE(engine::RunState().Online);
    EXPECT_EQ(engine::RunState().ManualRemainingSteps, 0);
    Tick(5);
    EXPECT_TRUE(Logged("DIAL: Návrat do automatického řízení dial-up připojení."));
    EXPECT_FALSE(engine::RunState().ManualControl);
    EXPECT_FALSE(engine::RunState().Online);
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" ukončeno."));
}

// Hanging up by hand while dialing permanently keeps manual control, so no tick redials;
// ManualDialOff returns control and the next tick dials again.
TEST_F(TickTest, UserHangUpWhileDialingPermanentlyStaysManual) {
    Connect();
    engine::ManualDialDisconnect(true);
    Tick();
    EXPECT_FALSE(engine::RunState().Online);
    EXPECT_TRUE(engine::RunState().ManualControl);
    Tick(20);
    EXPECT_EQ(CallCount("DialUp("), 1u);
    engine::ManualDialOff();
    Tick();
    EXPECT_EQ(CallCount("DialUp("), 2u);
}

// With TickBusy set, a tick returns at once: the step counter stays 0, but TickTime is still
// updated to the clock's time.
TEST_F(TickTest, NestedTickReturnsAtOnce) {
    engine::RunState().TickBusy = true;
    Tick(10);
    EXPECT_EQ(engine::RunState().StepCounter, 0);
    EXPECT_EQ(engine::Engine().TickTime, clock_->Now());
    engine::RunState().TickBusy = false;
    Tick(5);
    EXPECT_EQ(CallCount("DialUp("), 1u);
}

// Without dial-up the tick neither dials nor clears the Online flag set by hand.
TEST_F(TickTest, WithoutDialUpTheServerStaysOnline) {
    engine::Engine().Settings.DialUpOn = 0;
    engine::RunState().Online = true;
    Tick(20);
    EXPECT_EQ(CallCount("DialUp("), 0u);
    EXPECT_TRUE(engine::RunState().Online);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// A full start from written settings. Each loop pass advances the clock one second and runs the
// engine's timer, so the fifth pass is the fifth tick and leaves a pending dial. After EngineDone
// no connection may remain open.
TEST_F(EngineTest, StartedEngineDialsPermanentlyAtItsFifthTickAndStopsTheLineAtTheEnd) {
    MakeOffice();
    engine::TServerSettings s = QuietSettings();
    s.DialUpOn = engine::kOn;
    s.DialUpEntry = "Provider";
    s.DialUpUserName = "jan";
    s.DialUpPassword = "tajne";
    s.DialPermanently = engine::kOn;
    s.PermanentDialTimes = AllowAll();
    WriteSettings(s);
    mailxfer::control::SetDialUpSupported(true);
    mailxfer::control::SetPhoneBook({{"Provider", "Modem 1"}});
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    ASSERT_FALSE(engine::RunState().Online);
    for (int i = 0; i < 5; ++i) {
        clock_->Advance(std::chrono::seconds(1));
        engine::EngineOnTimer();
        Pump();
    }
    const auto pending = mailxfer::control::PendingDial();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->password, "tajne");
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    EXPECT_TRUE(engine::RunState().Online);
    engine::EngineDone();
    EXPECT_TRUE(mailxfer::control::Connections().empty());
}

}  // namespace
}  // namespace enginetest
