// The engine as the service library runs it, in this process: the exports of the library drive the
// real engine, with the service build's start, tray, texts and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/codepage.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/ini.h"
#include "compat/win/window.h"
#include "engine/blockfile.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/gate_link.h"
#include "engine/run_state.h"
#include "engine/server_settings.h"
#include "outside/gwcore/core.h"
#include "outside/mailxfer/mailxfer.h"
#include "service/entry_points.h"
#include "service/service_engine.h"

namespace {

namespace fs = std::filesystem;

// The real engine runs in this process under a temporary root. The office C:\PO in the arguments
// is the drives/c/PO folder under that root, and the engine's .LOG files land in programDir_.
class ServiceEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine libraries keep global state, so it is reset both before and after each test.
        // The gateway is ended first.
        Reset();
        fs::create_directories(programDir_);
        fs::create_directories(root_ / "drives" / "c" / "PO");
    }
    void TearDown() override {
        // The test's window is destroyed before the state is reset.
        if (window_) win::DestroyWindow(window_);
        Reset();
    }
    static void Reset() {
        gwcore::ExitGate();  // a gateway left running by a failed case ends first
        engine::ResetGateLink();
        gwcore::ResetCore();
        engine::ResetRunState();
        engine::ResetLog();
        mailxfer::ResetLibrary();
        service::ResetServiceBuild();
    }

    fs::path Office() const { return root_ / "drives" / "c" / "PO"; }

    // An office that the mail-transfer library opens, with every service off.
    void MakeQuietOffice() {
        testsupport::WriteFile(Office() / "MVYX.EMI", "EMI");
        // Default settings with every server and the antivirus options off, written as the
        // settings block of mxhub.cfg.
        engine::TServerSettings s = engine::DefaultSettings(1);
        s.SMTPServerOn = s.POP3ServerOn = s.NSOn = s.RealAudioProxyOn = s.SocksServerOn = 0;
        s.AntivirusOptions = 0;
        s.LayoutConverted = engine::kOn;
        ASSERT_EQ(engine::WriteConfigBlockTo(Office() / "mxhub.cfg", engine::kSettingsBlock,
                                             engine::EncodeServerSettings(s)),
                  engine::kBlockOk);
        const std::string ini = (Office() / "circuitgw.ini").string();
        // Both values are written as "0" into circuitgw.ini in the office.
        win::WritePrivateProfileString("main", "remotecontrol", std::string("0"), ini);
        win::WritePrivateProfileString("ldap", "port", std::string("0"), ini);
    }

    std::int32_t Init(win::HWND window, std::vector<std::string> extra) {
        // The program path places the log in programDir_. -W9X and -DBG come before the test's own
        // arguments, and a null is appended after the last pointer.
        std::vector<std::string> args{(programDir_ / "mxhubldr").string(), "-W9X", "-DBG"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return ServiceInit(window, nullptr, static_cast<std::int32_t>(args.size()), argv.data());
    }

    // The engine log beside the program, in UTF-8, one entry per line (CR LF ends a line).
    std::vector<std::string> LogLines() const {
        std::string bytes;
        for (const auto& entry : fs::directory_iterator(programDir_))
            if (entry.path().extension() == ".LOG") bytes += testsupport::ReadFile(entry.path());
        std::vector<std::string> lines;
        const std::string text = common::Cp1250ToUtf8(bytes);
        // Text after the last CR LF is dropped. A log ending in two CR LF gives a final empty
        // line, for example "a\r\n\r\n" gives {"a", ""}.
        for (std::size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            lines.push_back(text.substr(pos, end - pos));
        return lines;
    }
    // Lines without their "hh:nn:ss " time stamp.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        // Nine characters are cut only when positions 2 and 5 hold colons: "12:03:04 Statistika:"
        // becomes "Statistika:".
        for (const auto& l : LogLines()) out.push_back(l.size() > 9 && l[2] == ':' && l[5] == ':' ? l.substr(9) : l);
        return out;
    }
    // Matches whole lines only, after the time stamp has been removed.
    bool Logged(const std::string& text) const {
        auto t = Texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }

    testsupport::TempRoot root_;
    fs::path programDir_ = root_ / "prog";
    win::HWND window_ = 0;
};

TEST_F(ServiceEngine, OfficeWithoutConfigurationFailsTheStartAndTheStopStillRuns) {
    // The office folder exists but holds no configuration, so the start fails with
    // kStartOfficeConfig and the engine is not marked started.
    EXPECT_EQ(Init(0, {"C:\\PO"}), service::kStartOfficeConfig);
    EXPECT_FALSE(engine::RunState().EngineStarted);
    // A tick after a failed start only takes the time.
    EXPECT_EQ(ServiceOnTimer(), 0);
    ServiceDone();
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    // substr(8) keeps the space after the time stamp. The line holds a bare CR, because lines are
    // split only at CR LF.
    EXPECT_EQ(lines[0].substr(8), " Chyba při čtení MailVyx konfigurace \rz \"C:\\PO\\\" !");
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(" MailVyx MESSAGING SERVER v. 4.0 NT Service STOP ---"))
        << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "");
    EXPECT_TRUE(Logged("Statistika:"));
    // Nothing is written once the stop closed the log.
    const auto before = lines.size();
    // Writing after ServiceDone leaves the log unchanged.
    engine::LogMsg("late");
    EXPECT_EQ(LogLines().size(), before);
}

TEST_F(ServiceEngine, UnknownConfigurationNameEndsTheStartWith8AndCreatesNoSection) {
    testsupport::WriteFile(Office() / "MVYX.EMI", "EMI");
    const std::string iniText = "[gvyxpc1]\r\nKonfigName=Alfa\r\n";
    testsupport::WriteFile(Office() / "msvyx.ini", iniText);
    // The ini knows only the name "Alfa", so "-CN:Beta" ends the start. The file must come back
    // byte for byte.
    EXPECT_EQ(Init(0, {"-EMI:C:\\PO", "-CN:Beta"}), service::kStartNoSuchConfig);
    ServiceDone();
    EXPECT_TRUE(Logged("Neexistující konfigurace - program bude ukončen!"));
    EXPECT_EQ(testsupport::ReadFile(Office() / "msvyx.ini"), iniText);
}

TEST_F(ServiceEngine, StartsTicksHandlesMessagesAndStops) {
    MakeQuietOffice();
    window_ = win::CreateWindow("VezuDadIerviceCommWClass", "", [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
        // A message the engine handles returns 0. Any other message goes to the default procedure.
        return ProcessMessages(m, w, l) ? 0 : win::DefWindowProc(h, m, w, l);
    });
    ASSERT_NE(window_, 0u);
    ASSERT_EQ(Init(window_, {"C:\\PO"}), service::kStartOk);
    EXPECT_TRUE(engine::RunState().EngineStarted);
    auto texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_TRUE(texts[1].ends_with(" MailVyx MESSAGING SERVER v. 4.0 NT Service START ---")) << texts[1];

    // The tray icon calls back with message 0; a double click takes it away until the next tick.
    auto icon = mailxfer::control::GetTrayIcon(window_, 1);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->message, 0u);
    EXPECT_EQ(icon->icon, "MICON1");
    EXPECT_EQ(icon->tip, "MailVyx MESSAGING SERVER NT Service");
    // This message is not claimed, yet it removes the icon. TrayIconWanted stays true, so the next
    // tick puts the icon back with the status text.
    EXPECT_EQ(ProcessMessages(0, 0, 515), win::FALSE);
    EXPECT_FALSE(mailxfer::control::GetTrayIcon(window_, 1).has_value());
    EXPECT_TRUE(service::TrayIconWanted());
    EXPECT_EQ(ServiceOnTimer(), 0);
    icon = mailxfer::control::GetTrayIcon(window_, 1);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->message, 0u);
    EXPECT_NE(icon->tip, "MailVyx MESSAGING SERVER NT Service");  // the status text now

    // The libraries' notifications; the window program's tray message and the loader's stop are not the engine's.
    EXPECT_EQ(ProcessMessages(1131, 0x10005, 7), win::TRUE);
    EXPECT_TRUE(Logged("SRVR: Message wParam=0005, lParam=00000007 has arrived."));
    char text[] = "Zpráva pro log";
    // lParam points at the text, which is logged as one line of its own.
    EXPECT_EQ(ProcessMessages(2024, 0, reinterpret_cast<win::LPARAM>(text)), win::TRUE);
    EXPECT_TRUE(Logged("Zpráva pro log"));
    EXPECT_EQ(ProcessMessages(1130, 0, 515), win::FALSE);
    EXPECT_EQ(ProcessMessages(0x921, 0, 0), win::FALSE);

    // The gateway: started in the service's own way, its texts written line by line on its thread.
    EXPECT_EQ(service::StartGateSvc(), -1);
    EXPECT_EQ(service::StartGateSvc(), 0);  // once
    auto args = engine::GateArguments();
    ASSERT_GE(args.size(), 2u);
    // The gateway's second argument is the office folder, given with a trailing backslash.
    EXPECT_EQ(args[1], "/emi:C:\\PO\\");
    EXPECT_TRUE(Logged("INTR: Startuji INTRANET službu..."));
    EXPECT_TRUE(Logged("INTR: INTRANET služba spuštěna."));
    while (!gwcore::control::Running() && engine::GetGateThreadState() == -1) std::this_thread::yield();
    ASSERT_TRUE(gwcore::control::Running()) << engine::GetGateThreadState();
    // Both CR LF and LF CR split the output, so A, B, C and D each become a line. D is written
    // last and is waited for.
    ASSERT_TRUE(gwcore::control::Emit(gwcore::control::Output::kShow, "A\r\nB"));
    ASSERT_TRUE(gwcore::control::Emit(gwcore::control::Output::kWrite, "C\n\rD"));
    while (!Logged("D")) std::this_thread::yield();
    EXPECT_TRUE(Logged("A") && Logged("B") && Logged("C"));

    // The stop ends the gateway, writes the statistics and the STOP banner, and removes the tray
    // icon.
    ServiceDone();
    texts = Texts();
    EXPECT_TRUE(Logged("INTR: Ukončuji INTRANET služby..."));
    EXPECT_TRUE(Logged("INTR: INTRANET služba ukončena."));
    EXPECT_TRUE(Logged("Statistika:"));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_TRUE(texts[texts.size() - 2].ends_with(" MailVyx MESSAGING SERVER v. 4.0 NT Service STOP ---"));
    EXPECT_FALSE(mailxfer::control::GetTrayIcon(window_, 1).has_value());
    EXPECT_FALSE(service::TrayIconPresent());
}

}  // namespace
