// The manual connection's duration question: its initial form and what the answer leaves behind.
#include <gmock/gmock.h>

#include "engine/dialup_duration.h"
#include "tick_fixture.h"

namespace enginetest {
namespace {

class DurationTest : public TickTest {
protected:
    // Clears permanent dialing and any remembered choice, with -1 meaning no remembered minutes,
    // so each test starts from the default form.
    void SetUp() override {
        TickTest::SetUp();
        engine::TServerSettings& s = engine::Engine().Settings;
        s.DialPermanently = 0;
        s.ReturnToAutomaticDialUp = 0;
        s.ReturnToAutomaticDialUpTime = -1;
    }
    // Removes the asker before the fixture goes away, since the installed lambda captures this.
    void TearDown() override {
        engine::SetDialUpDurationAsker(nullptr);
        TickTest::TearDown();
    }
    // Installs an asker that records the form it was shown and returns the given answer;
    // std::nullopt plays a cancelled dialog.
    void Answer(std::optional<engine::DialUpDurationForm> answer) {
        engine::SetDialUpDurationAsker([this, answer](const engine::DialUpDurationForm& initial) {
            shown.push_back(initial);
            return answer;
        });
    }
    std::vector<engine::DialUpDurationForm> shown;
};

// The initial minutes are chosen in this order, lowest precedence first: the default 5, periodic
// dialing's minimum, on-demand dialing's idle minutes, then a remembered return time, which also
// checks the box.
TEST_F(DurationTest, InitialMinutesComeFromTheLastChoiceOrTheDialingModes) {
    engine::TServerSettings& s = engine::Engine().Settings;
    EXPECT_EQ(engine::InitialDialUpDurationForm(), (engine::DialUpDurationForm{false, "5"}));
    s.DialPeriodically = engine::kOn;
    s.DialPeriodMinimumMinutes = 7;
    EXPECT_EQ(engine::InitialDialUpDurationForm().minutes, "7");
    s.DialOnDemand = engine::kOn;
    s.OnDemandIdleMinutes = 15;
    EXPECT_EQ(engine::InitialDialUpDurationForm().minutes, "15");
    s.ReturnToAutomaticDialUp = 1;
    s.ReturnToAutomaticDialUpTime = 30;
    EXPECT_EQ(engine::InitialDialUpDurationForm(), (engine::DialUpDurationForm{true, "30"}));
}

TEST_F(DurationTest, AnswersAreRememberedAndGiveSeconds) {
    const engine::TServerSettings& s = engine::Engine().Settings;
    int seconds = 0;
    Answer(engine::DialUpDurationForm{true, "10"});
    ASSERT_TRUE(engine::AskDialUpDuration(seconds));
    EXPECT_EQ(seconds, 600);
    EXPECT_EQ(s.ReturnToAutomaticDialUp, 1);
    EXPECT_EQ(s.ReturnToAutomaticDialUpTime, 10);

    // Minutes that do not parse count as no time limit: the result is -1 seconds, and the
    // remembered time is reset to -1.
    Answer(engine::DialUpDurationForm{true, "x1"});
    ASSERT_TRUE(engine::AskDialUpDuration(seconds));
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(s.ReturnToAutomaticDialUpTime, -1);

    Answer(engine::DialUpDurationForm{false, "10"});
    ASSERT_TRUE(engine::AskDialUpDuration(seconds));
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(s.ReturnToAutomaticDialUp, 0);

    // Cancelling returns false and leaves the caller's value untouched.
    Answer(std::nullopt);
    seconds = 7;
    EXPECT_FALSE(engine::AskDialUpDuration(seconds));
    EXPECT_EQ(seconds, 7);
}

// Two minutes become 24 steps, that is 120 seconds at five seconds per step, and the next tick
// dials.
TEST_F(DurationTest, ConnectCommandAsksOnlyWhenNoAutomaticModeTakesOver) {
    Answer(engine::DialUpDurationForm{true, "2"});
    engine::ConnectDialUp();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(engine::RunState().ManualRemainingSteps, 24);
    Tick();
    EXPECT_EQ(CallCount("DialUp("), 1u);

    engine::Engine().Settings.DialPermanently = engine::kOn;
    // Clears what the first connect left, so only permanent dialing decides whether the form
    // appears.
    engine::RunState().Dialing = false;
    engine::RunState().ManualControl = false;
    engine::ConnectDialUp();
    EXPECT_EQ(shown.size(), 1u);
}

// A console answer comes in seconds and is remembered in minutes: 900 becomes 15.
TEST_F(DurationTest, ConsoleAnswerInSecondsStandsForTheForm) {
    ui_.dialUpDurationAnswers.push_back(900);
    int seconds = 0;
    ASSERT_TRUE(engine::AskDialUpDuration(seconds));
    EXPECT_EQ(seconds, 900);
    EXPECT_EQ(engine::Engine().Settings.ReturnToAutomaticDialUpTime, 15);
    ui_.dialUpDurationAnswers.push_back(-1);
    ASSERT_TRUE(engine::AskDialUpDuration(seconds));
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(engine::Engine().Settings.ReturnToAutomaticDialUp, 0);
    EXPECT_FALSE(engine::AskDialUpDuration(seconds));  // no answer left: "Ne"
}

}  // namespace
}  // namespace enginetest
