#pragma once
// An engine that has started with dial-up over a scripted line: the phone book has "Provider", the
// settings dial permanently at any time, and the main window on the test thread hands the line's
// answers to the engine. Ticks advance the fake clock by one second each.
#include <chrono>
#include <string>
#include <vector>

#include "engine/dialup_control.h"
#include "engine/dialup_machine.h"
#include "engine/engine_tick.h"
#include "outside/mailxfer/dialup.h"
#include "outside/mailxfer/host_name.h"
#include "start_fixture.h"

namespace enginetest {

inline engine::TimeMatrix AllowAll() {
    engine::TimeMatrix m;
    m.fill(1);
    return m;
}

class TickTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::SetProgramDirText(programDir_.string() + "/");
        engine::SetOfficeDirText(officeDir_.string() + "/");
        engine::TServerSettings& s = engine::Engine().Settings;
        s = QuietSettings();
        s.LogToFile = engine::kOn;
        s.DialUpOn = engine::kOn;
        s.DialUpEntry = "Provider";
        s.DialUpUserName = "jan";
        s.DialUpPassword = "tajne";
        s.DialUpLogEnabled = engine::kOn;
        s.DialUpLogFlags = 0;
        s.DialPermanently = engine::kOn;
        s.DialPeriodically = s.DialOnDemand = s.DialForMail = s.DialForPOP3Mail = 0;
        s.PermanentDialTimes = s.PeriodicDialTimes = s.OnDemandDialTimes = s.MailDialTimes = s.POP3MailDialTimes =
            AllowAll();
        mailxfer::control::SetDialUpSupported(true);
        mailxfer::control::SetPhoneBook({{"Provider", "Modem 1"}});

        engine::EngineRunState& r = engine::RunState();
        r.MainWindow = window_;
        r.EngineStarted = true;
        r.DialUpSupported = true;
        r.StartTime = clock_->Now();
        r.TodayDayOfWeek = common::IsoDayOfWeek(clock_->Now());
        engine::Engine().TickTime = clock_->Now();
        engine::InitDialUp();
        mailxfer::control::ClearCalls();
    }

    void TearDown() override {
        mailxfer::control::SetHostName(std::nullopt);
        EngineTest::TearDown();
    }

    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(std::chrono::seconds(1));
            engine::EngineOnTimer();
            Pump();
        }
    }

    // Ticks until the next DialUp call; the number of ticks it took, or -1 after `limit` ticks.
    int TicksUntilDial(int limit) {
        const std::size_t before = CallCount("DialUp(");
        for (int i = 1; i <= limit; ++i) {
            Tick();
            if (CallCount("DialUp(") > before) return i;
        }
        return -1;
    }

    std::size_t CallCount(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& c : mailxfer::control::Calls()) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    std::size_t LogCount(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : LogTexts()) n += line == text;
        return n;
    }

    void Connect() {
        ASSERT_EQ(TicksUntilDial(5), 5);
        ASSERT_TRUE(mailxfer::control::CompleteDial(0));
        Pump();
        ASSERT_TRUE(engine::RunState().Online);
    }
};

}  // namespace enginetest
