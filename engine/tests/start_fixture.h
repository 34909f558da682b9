/*
 * Shared base for engine tests. Each test gets program and office folders in a temporary data
 * root, a fake clock set to a fixed moment, a scripted UI, and a main window. The window's
 * procedure records every message, sends gate text messages to the engine log, offers the rest to
 * EngineProcessMessage, and falls back to DefWindowProc. ResetEverything runs in both SetUp and
 * TearDown, so engine and library globals are cleared before and after each test. Helpers write
 * the office marker and settings file, start the engine with the program path as its first
 * argument, pump messages, and read the engine's log files back as lines.
 */
#pragma once
// A program folder and a post office in a fresh data root, a main window on the test thread that hands
// notifications to the engine as the console does, a fake clock, and readers for the engine log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/codepage.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/window.h"
#include "engine/blockfile.h"
#include "engine/engine_log.h"
#include "engine/engine_messages.h"
#include "engine/engine_start.h"
#include "engine/engine_state.h"
#include "engine/engine_ui.h"
#include "engine/gate_link.h"
#include "engine/internet_servers.h"
#include "engine/list_blocks.h"
#include "engine/proxy_libs.h"
#include "engine/run_state.h"
#include "engine/server_settings.h"
#include "outside/circuitgw/socks.h"
#include "outside/dirsrv/dirsrv.h"
#include "outside/dnslookup/dnslookup.h"
#include "outside/gwcore/gwcore.h"
#include "outside/mailxfer/mailxfer.h"
#include "outside/rtstream/rtstream.h"
#include "outside/webgate/webgate.h"
#include "outside/webinicfg/webinicfg.h"

namespace enginetest {

namespace fs = std::filesystem;

// Returns each engine and outside-library global to its reset state and sets every installed
// callback to null. Because TearDown calls it too, pointers such as &ui_ are gone from the engine
// before the fixture members they point to are destroyed, even when the test failed partway.
inline void ResetEverything() {
    engine::ResetGateLink();
    engine::ResetRunState();
    engine::ResetLog();
    engine::SetProxyLibraries(nullptr);
    engine::SetUi(nullptr);
    engine::SetStatisticsWriter(nullptr);
    engine::SetTitleSetter(nullptr);
    engine::SetAdministrationCallback(nullptr);
    mailxfer::ResetLibrary();
    mailxfer::ResetStandIn();
    gwcore::ResetLibrary();
    circuitgw::ResetLibrary();
    dnslookup::ResetLibrary();
    rtstream::ResetLibrary();
    webgate::ResetLibrary();
    dirsrv::ResetLibrary();
    webinicfg::ResetLibrary();
    dnslookup::control::SetPort(0);
    dirsrv::control::SetPortOverride(0);
}

// Settings with every service off; tests switch on what they look at.
inline engine::TServerSettings QuietSettings(int group = 1) {
    // Starts from the group's defaults and clears every server switch plus dial-for-POP3, so a
    // test sees only the services it turns on again.
    engine::TServerSettings s = engine::DefaultSettings(group);
    s.SMTPServerOn = s.POP3ServerOn = s.NSOn = s.RealAudioProxyOn = s.SocksServerOn = s.DHCPServerOn = 0;
    s.SSLSMTPServerOn = s.SSLPOP3ServerOn = 0;
    s.AntivirusOptions = 0;
    s.LayoutConverted = engine::kOn;
    s.DialForPOP3Mail = 0;
    return s;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEverything();
        // Every test starts at 10:15:30 on the fixture's day, which is the time the status and
        // statistics expectations print. TearDown sets the clock back to null.
        clock_ = std::make_shared<common::FakeClock>(
            common::EncodeDateTime({2026, 3, 2, 10, 15, 30, 0}), 1000000);
        common::SetClock(clock_);
        engine::SetUi(&ui_);
        programDir_ = root_ / "prog";
        officeDir_ = root_ / "office";
        fs::create_directories(programDir_);
        fs::create_directories(officeDir_);
        // The lambda captures this and calls the virtual Proc, so a derived fixture's override
        // handles the window's messages. The window exists only after SetUp has run.
        window_ = win::CreateWindow("TForm1", "MailVyx Messaging Server",
                                    [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                        return Proc(h, m, w, l);
                                    });
    }

    void TearDown() override {
        // window_ stays 0 if SetUp stopped before creating the window, so TearDown destroys only a
        // window that was made.
        if (window_) win::DestroyWindow(window_);
        ResetEverything();
        common::SetClock(nullptr);
    }

    // Every message number is appended to messages_ before it is handled, including the ones the
    // engine later consumes.
    virtual win::LRESULT Proc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
        messages_.push_back(m);
        if (m == engine::kMsgGateShow || m == engine::kMsgGateError || m == engine::kMsgGateWrite) {
            // The three gate text messages carry a char pointer in l, which must stay valid while
            // this call runs. They are logged and consumed without being offered to the engine.
            engine::LogGateText(m, reinterpret_cast<const char*>(l));
            return 0;
        }
        // DefWindowProc runs only for messages the engine reports as unhandled.
        if (engine::EngineProcessMessage(m, w, l)) return 0;
        return win::DefWindowProc(h, m, w, l);
    }

    void MakeOffice() { testsupport::WriteFile(officeDir_ / "mvyx.emi", "EMI"); }

    // The trailing slash matches the form the engine's folder setters receive in the tick fixture.
    std::string Office() const { return officeDir_.string() + "/"; }
    std::string ProgramPath() const { return (programDir_ / "mxhub").string(); }

    // ASSERT_EQ inside a void helper returns only from this helper on failure; the calling test
    // goes on unless it checks HasFatalFailure.
    void WriteSettings(const engine::TServerSettings& s, int group = 1) {
        const fs::path file = officeDir_ / engine::ConfigFileName(group);
        ASSERT_EQ(engine::WriteConfigBlockTo(file, engine::kSettingsBlock, engine::EncodeServerSettings(s)),
                  engine::kBlockOk);
    }

    // The program path is always args[0], like argv[0], and the extra arguments follow it in
    // order.
    int Init(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{ProgramPath()};
        for (auto& a : extra) args.push_back(a);
        return engine::EngineInit(window_, 0, args);
    }

    void Pump() { win::ProcessPendingMessages(); }

    // Waits (in real time, bounded) until `done` holds, handling messages meanwhile.
    template <class Pred>
    bool PumpUntil(Pred done) {
        // The loop runs at most 500 waits of 20 ms each, about ten seconds, and handles messages
        // between checks. Returning done() once more tells the caller whether the condition held
        // or the bound ran out.
        for (int i = 0; i < 500 && !done(); ++i) {
            win::WaitMessage(std::chrono::milliseconds(20));
            win::ProcessPendingMessages();
        }
        return done();
    }

    // The log file's lines in UTF-8, time stamps left as written.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(programDir_)) {
            // The extension must be exactly ".LOG" and the name must start with "MX". Both checks
            // are case-sensitive, and files are visited in directory order, which is unspecified.
            if (entry.path().extension() != ".LOG" || entry.path().filename().string().rfind("MX", 0) != 0) continue;
            // The log is read from code page 1250 into UTF-8, so tests can compare against UTF-8
            // literals.
            std::string text = common::Cp1250ToUtf8(testsupport::ReadFile(entry.path()));
            std::size_t pos = 0;
            while (pos < text.size()) {
                std::size_t end = text.find("\r\n", pos);
                if (end == std::string::npos) end = text.size();
                lines.push_back(text.substr(pos, end - pos));
                // Skipping two bytes past each CRLF means a final CRLF adds no empty line, while a
                // bare LF stays inside the line text.
                pos = end + 2;
            }
        }
        return lines;
    }

    // The lines without their "hh:nn:ss " stamp.
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> out;
        for (const auto& line : LogLines()) {
            // A stamp is recognised only by its colons at positions 2 and 5 and a space at 8. For
            // example, "10:15:30 Start" becomes "Start", while empty or shorter lines pass through
            // unchanged.
            bool stamped = line.size() >= 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ';
            out.push_back(stamped ? line.substr(9) : line);
        }
        return out;
    }

    // Matches whole lines after the stamp is removed, not substrings, so callers must pass the
    // full text of a line.
    bool Logged(const std::string& text) const {
        for (const auto& line : LogTexts()) {
            if (line == text) return true;
        }
        return false;
    }

    testsupport::TempRoot root_;
    std::shared_ptr<common::FakeClock> clock_;
    engine::ScriptedUi ui_;
    fs::path programDir_, officeDir_;
    win::HWND window_ = 0;
    // Every message number Proc has seen, in the order received.
    std::vector<win::UINT> messages_;
};

}  // namespace enginetest
