/*
 * Drives the whole engine start through the EngineTest fixture. Each test builds an office folder,
 * writes settings into the block file and scripts the dialog answers in ui_. It then calls Init
 * with command-line switches and checks the start result, RunState, the INI files and the log. The
 * configuration group picks the file suffixes: group 1 uses .cfg and .ini, group 3 uses .c03 and
 * .i03. It also picks the gvyxpcN section of msvyx.ini. Tests that start the engine more than once
 * call EngineDone, then ResetEverything, then SetUi(&ui_) before the next Init.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "compat/win/ini.h"
#include "engine/blockfile.h"
#include "engine/config_sections.h"
#include "engine/engine_log.h"
#include "engine/registry_values.h"
#include "start_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EngineStart : public EngineTest {};

// With /CG:3 each per-group file takes the suffix 03, and a new msvyx.ini receives a gvyxpc3
// section.
TEST_F(EngineStart, ConfigGroupThreeReadsItsFilesAndCreatesTheGatewaySection) {
    MakeOffice();
    engine::TServerSettings s = QuietSettings(3);
    s.LogFileDays = 9;
    s.LogBufferLines = 750;
    WriteSettings(s, 3);
    // The log view keeps as many lines as the settings read from block 2 say.
    struct LimitView : engine::LogView {
        // Only SetMaxLines records anything; the other overrides report an idle view that is
        // scrolled to its end.
        std::atomic<int> maxLines{0};
        void AddLine(const std::string&, bool) override {}
        bool IsAtEnd() const override { return true; }
        bool NeedsUpdate() const override { return false; }
        void Repaint() override {}
        void SetMaxLines(int lines) override { maxLines = lines; }
    };
    auto view = std::make_shared<LimitView>();
    engine::SetLogView(view);
    testsupport::WriteFile(officeDir_ / "circuitgw.i03", "[Net2Phone]\r\nPort=6801\r\nPriCall=pri.example.cz\r\n"
                                                         "AltCall=alt.example.cz 6801\r\n");

    ASSERT_EQ(Init({"/CG:3", "/EMI:" + officeDir_.string()}), engine::kStartOk);

    EXPECT_EQ(engine::Engine().ConfigGroup, 3);
    EXPECT_EQ(engine::BlockFileName().filename(), "mxhub.c03");
    EXPECT_EQ(fs::path(engine::RunState().ProxyIniFile).filename(), "circuitgw.i03");
    EXPECT_EQ(engine::Engine().Settings.LogFileDays, 9);  // block 2 of mxhub.c03
    EXPECT_EQ(view->maxLines, 750);
    // The hosts come back as NUL-separated items ending in a double NUL, so the expected text
    // needs an explicit length. That is 21 characters for the primary with hostip added, 1 NUL, 19
    // for the alternate and 2 NULs, 43 in all; without the length the string would stop at the
    // first NUL.
    EXPECT_EQ(dnslookup::control::Net2PhoneHosts(),
              std::string("pri.example.cz hostip\0alt.example.cz 6801\0\0", 43));

    const std::string ini = (officeDir_ / "msvyx.ini").string();
    // Init writes these three values into the group's section of the new msvyx.ini.
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc3", "MainMode", "", ini), "TCPIP");
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc3", "SubMode", "", ini), "MailVyx");
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc3", "RunMainConfig", "", ini), "0");
    EXPECT_TRUE(mailxfer::OfficeOpen());
    EXPECT_EQ(dirsrv::control::AdminDN(), "cn=admin, c=cz");
    EXPECT_EQ(webinicfg::control::IniFile(), engine::RunState().ProxyIniFile);
    EXPECT_TRUE(engine::RunState().EngineStarted);
    EXPECT_TRUE(Logged("")) << "the START separator is preceded by an empty line";
    bool startLine = false;
    // Any log line containing the product name, version and START marker counts, wherever it
    // stands.
    for (const auto& line : LogTexts()) startLine |= line.find("MailVyx MESSAGING SERVER v. 4.0 START ---") != std::string::npos;
    EXPECT_TRUE(startLine);
}

TEST_F(EngineStart, GroupSwitchOutOfRangeStartsTheMainConfiguration) {
    MakeOffice();
    WriteSettings(QuietSettings());
    // Zero, a value above 99 and a non-number all fall back to group 1, which is checked through
    // the file names that group picks.
    for (const char* arg : {"/CG:0", "/CG:100", "/CG:x"}) {
        ResetEverything();
        // After ResetEverything, ui_ is attached again so that its scripted answers are used in
        // this round.
        engine::SetUi(&ui_);
        ASSERT_EQ(Init({arg, "/EMI:" + officeDir_.string()}), engine::kStartOk) << arg;
        EXPECT_EQ(engine::Engine().ConfigGroup, 1) << arg;
        EXPECT_EQ(engine::BlockFileName().filename(), "mxhub.cfg") << arg;
        EXPECT_EQ(fs::path(engine::RunState().ProxyIniFile).filename(), "circuitgw.ini") << arg;
        engine::EngineDone();
    }
}

TEST_F(EngineStart, StopAfterACancelledStartIsHarmless) {
    // Without an office or scripted answers the start is cancelled; EngineDone afterwards only
    // closes the log and leaves the office closed.
    EXPECT_EQ(Init(), engine::kStartOfficeCancelled);
    engine::EngineDone();
    EXPECT_TRUE(engine::LogClosed());
    EXPECT_FALSE(mailxfer::OfficeOpen());
}

TEST_F(EngineStart, ExistingIniWithoutTheGroupEndsWithResultFive) {
    MakeOffice();
    testsupport::WriteFile(officeDir_ / "msvyx.ini", "[gvyxpc1]\r\nMainMode=TCPIP\r\nSubMode=MailVyx\r\n");
    WriteSettings(QuietSettings(4), 4);
    // The section is created only together with a new "msvyx.ini"; without it the gateway configuration
    // of the group cannot be read.
    EXPECT_EQ(Init({"/CG:4", "/EMI:" + officeDir_.string()}), engine::kStartGateConfigUnreadable);
    // A failed start sets EndProgram besides returning its result, and the missing gvyxpc4 section
    // is not added to the existing file.
    EXPECT_TRUE(engine::RunState().EndProgram);
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc4", "MainMode", "", (officeDir_ / "msvyx.ini").string()), "");
    EXPECT_THAT(ui_.errors, ElementsAre("Chyba při čtení konfigurace z\"" + Office() + "msvyx.ini\" !"));
}

TEST_F(EngineStart, MissingOfficeAsksAndCancelEndsTheProgram) {
    // No mvyx.emi in the program folder: the office dialog comes at once, without an error, and offers
    // the recent office directories.
    engine::WriteLastOfficeDir(0, "D:\\Posta");
    // An empty answer repeats the dialog and nullopt cancels it, hence two dialogs, each offering
    // the one remembered directory.
    ui_.officeDirAnswers = {std::string(), std::nullopt};
    EXPECT_EQ(Init(), engine::kStartOfficeCancelled);
    EXPECT_TRUE(engine::RunState().EndProgram);
    EXPECT_TRUE(ui_.errors.empty());
    EXPECT_EQ(ui_.officeDirRecent.size(), 2u) << "an empty answer asks again";
    EXPECT_THAT(ui_.officeDirRecent[0], ElementsAre("D:\\Posta"));
    EXPECT_EQ(ui_.transcript[0], "Inicializace MailVyx: D:\\Posta");
    EXPECT_FALSE(engine::RunState().EngineStarted);
}

TEST_F(EngineStart, ConfirmedOfficeIsOpenedAndRemembered) {
    MakeOffice();
    WriteSettings(QuietSettings());
    // The answer has no trailing separator, but OfficeDirText and recent entry 0 both hold the
    // form with one that Office() returns.
    ui_.officeDirAnswers = {officeDir_.string()};
    ASSERT_EQ(Init(), engine::kStartOk);
    EXPECT_EQ(engine::OfficeDirText(), Office());
    EXPECT_TRUE(engine::RunState().MailTransferRunning);
    EXPECT_EQ(engine::ReadLastOfficeDir(0), Office());
}

TEST_F(EngineStart, UnreadableOfficeIsReportedAndTheDialogOffered) {
    MakeOffice();
    // The next OpenMailOffice call reports an unreadable office. One error is shown, and the
    // dialog that follows has no answer, so the start is cancelled.
    mailxfer::control::SetNextResult("OpenMailOffice", mailxfer::kOfficeUnreadable);
    EXPECT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOfficeCancelled);
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ui_.errors[0], "Chyba při čtení MailVyx konfigurace\rz\"" + Office() + "\" !");
}

TEST_F(EngineStart, SocketFailureEndsWithResultTwo) {
    MakeOffice();
    // A socket failure from OpenMailOffice ends the start with its own result and a single error.
    mailxfer::control::SetNextResult("OpenMailOffice", mailxfer::kOfficeSocketsFailed);
    EXPECT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartSocketsFailed);
    EXPECT_THAT(ui_.errors, ElementsAre("Chyba při inicializaci Windows Sockets!"));
    EXPECT_TRUE(engine::RunState().EndProgram);
}

TEST_F(EngineStart, UnknownConfigurationNameDeclinedEndsWithResultEight) {
    MakeOffice();
    // Group 1 has an empty name and group 2 is called Sklad, so /CN:Nic matches neither.
    testsupport::WriteFile(officeDir_ / "msvyx.ini",
                           "[gvyxpc1]\r\nKonfigName=\r\n[gvyxpc2]\r\nKonfigName=Sklad\r\n");
    // The offer to create Nic is declined. The choice list that follows shows the empty name as
    // the default-configuration text, and with no choice answer the start ends with result eight.
    ui_.yesNoAnswers = {false};
    EXPECT_EQ(Init({"/EMI:" + officeDir_.string(), "/CN:Nic"}), engine::kStartNoSuchConfig);
    EXPECT_TRUE(Logged("Neexistující konfigurace - program bude ukončen!"));
    ASSERT_EQ(ui_.configChoices.size(), 1u);
    EXPECT_THAT(ui_.configChoices[0], ElementsAre("Implicitní konfigurace", "Sklad"));
    EXPECT_THAT(ui_.transcript, Contains("Potvrzení: Vámi zadaná konfigurace \"Nic\" neexistuje. Přejete si ji založit?"));
}

TEST_F(EngineStart, ConfigurationNamesFindOrCreateTheirGroup) {
    MakeOffice();
    testsupport::WriteFile(officeDir_ / "msvyx.ini",
                           "[gvyxpc1]\r\nKonfigName=\r\n[GVYXPC2]\r\nKonfigName= Sklad \r\n[gvyxpc4]\r\nKonfigName=x\r\n");
    engine::SetOfficeDirText(Office());
    EXPECT_EQ(engine::FindConfigByName(" Sklad"), 2);
    EXPECT_TRUE(ui_.transcript.empty());

    ui_.yesNoAnswers = {true};
    // Groups 1, 2 and 4 are taken, so a confirmed new name gets the free group 3 and its
    // KonfigName is written.
    EXPECT_EQ(engine::FindConfigByName("Nová"), 3) << "the lowest free number";
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc3", "KonfigName", "", (officeDir_ / "msvyx.ini").string()), "Nová");

    ui_.yesNoAnswers = {false};
    // Declining to create "sklad" leads to the choice list; answer 2 is expected to pick group 4,
    // whose name x becomes the run's ConfigName.
    ui_.configChoiceAnswers = {std::size_t{2}};
    EXPECT_EQ(engine::FindConfigByName("sklad"), 4) << "names are compared case-sensitively";
    EXPECT_EQ(engine::RunState().ConfigName, "x");
}

TEST_F(EngineStart, RunMainConfigStates) {
    // Group 2 disables the main configuration with -1; group 3 has both modes but no RunMainConfig
    // key.
    testsupport::WriteFile(officeDir_ / "msvyx.ini",
                           "[gvyxpc2]\r\nMainMode=TCPIP\r\nSubMode=MailVyx\r\nRunMainConfig=-1\r\n"
                           "[gvyxpc3]\r\nMainMode=TCPIP\r\nSubMode=MailVyx\r\n");
    engine::SetOfficeDirText(Office());
    bool absent = false, enabled = false;
    // absent and enabled are overwritten by each call, so the same two variables serve all four
    // cases.
    EXPECT_EQ(engine::ReadRunMainConfig(2, absent, enabled), -1);
    EXPECT_FALSE(absent);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(engine::ReadRunMainConfig(3, absent, enabled), 1);
    EXPECT_FALSE(absent);
    EXPECT_TRUE(enabled);
    // A section made by CreateConfigSection reads back as 0, with both flags set.
    ASSERT_TRUE(engine::CreateConfigSection(5, "Sklad"));
    EXPECT_EQ(engine::ReadRunMainConfig(5, absent, enabled), 0);
    EXPECT_TRUE(absent);
    EXPECT_TRUE(enabled);
    // Group 9 has no section at all and gives 1.
    EXPECT_EQ(engine::ReadRunMainConfig(9, absent, enabled), 1);
    EXPECT_TRUE(absent) << "no MainMode and SubMode";
}

TEST_F(EngineStart, TakeOverIsOfferedOnlyWithoutABlockFileInTheMainConfiguration) {
    MakeOffice();
    testsupport::WriteFile(programDir_ / "legacyhub.cfg", "xx");
    // The spaces around the answer are trimmed before use, as the transcript line shows. The
    // file's content makes the import fail with an error, yet the start still succeeds.
    ui_.legacyPathAnswers = {"  " + (programDir_ / "legacyhub.cfg").string() + "  "};
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    EXPECT_THAT(ui_.transcript, Contains("Převzetí konfigurace: " + programDir_.string() + "/legacyhub.cfg"));
    EXPECT_THAT(ui_.errors, Contains("Při importování konfigurace došlo k chybě."));
    engine::EngineDone();

    // Another configuration gets no offer.
    ResetEverything();
    engine::SetUi(&ui_);
    ui_.transcript.clear();
    // Without msvyx.ini, Init creates a fresh file, in which group 2's section can be made.
    fs::remove(officeDir_ / "msvyx.ini");
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string(), "/CG:2"}), engine::kStartOk);
    for (const auto& line : ui_.transcript) EXPECT_EQ(line.find("Převzetí"), std::string::npos);
}

TEST_F(EngineStart, ConfigOnlyStartsNothingAndWritesNoStartLine) {
    MakeOffice();
    engine::TServerSettings s = QuietSettings();
    // SMTP is on at port 0, yet with ConfigOnly set, Init succeeds without starting it or logging
    // START.
    s.SMTPServerOn = engine::kOn;
    s.SMTPPort = 0;
    WriteSettings(s);
    engine::RunState().ConfigOnly = true;
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    EXPECT_FALSE(engine::RunState().EngineStarted);
    EXPECT_FALSE(mailxfer::control::Running(mailxfer::Server::kSMTP));
    for (const auto& line : LogTexts()) EXPECT_EQ(line.find("START"), std::string::npos);
}

TEST_F(EngineStart, MissingBlockFileRunsTheWizardAndGatewayFlagsStartTheGateway) {
    MakeOffice();
    // A main gateway configuration with the MailVyx service starts the gateway thread.
    std::vector<std::uint8_t> record(gwcore::kFaxGlobSize);
    gwcore::FaxGlob rec(record.data(), gwcore::kFaxGlobSize);
    gwcore::SetFaxGlobDefaults(rec);
    gwcore::Put32(rec, gwcore::kServiceFlagsOffset, 0x2);
    gwcore::Put16(rec, gwcore::kQueueIntervalOffset, 3);
    ASSERT_EQ(gwcore::GateWriteConfiguration(rec, Office(), 1), 1);

    // No block file exists, so the wizard runs once; the switches mix slash and dash forms.
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string(), "/hide", "/CN:x", "-CG:1"}), engine::kStartOk);
    EXPECT_THAT(ui_.wizardRuns, ElementsAre(true));
    // The interval 3 comes back as a countdown of 180, that is 3 × 60.
    EXPECT_EQ(engine::RunState().QueueCountdown, 180);
    EXPECT_TRUE(engine::IsGateStarted());
    // The gateway receives the program path, the office as a lower-case /emi: switch, /hide and
    // the group switch as given; /CN:x is not passed on.
    EXPECT_THAT(engine::GateArguments(), ElementsAre(ProgramPath(), "/emi:" + Office(), "/hide", "-CG:1"));
    Pump();
    EXPECT_TRUE(Logged("INTR: INTRANET služba spuštěna."));

    // The gateway's texts come from its own thread as sent messages and are logged line by line.
    ASSERT_TRUE(PumpUntil([] { return gwcore::control::Running(); }));
    // A show text containing CR LF is logged as two separate lines.
    ASSERT_TRUE(gwcore::control::Emit(gwcore::control::Output::kShow, "FAX: odesláno\r\nFAX: další řádek"));
    ASSERT_TRUE(gwcore::control::Emit(gwcore::control::Output::kWrite, "FAX: jen do souboru"));
    ASSERT_TRUE(gwcore::control::Emit(gwcore::control::Output::kError, "FAX: chyba linky"));
    // The error is emitted last, so the test waits for it and then checks the earlier lines
    // directly.
    EXPECT_TRUE(PumpUntil([this] { return Logged("FAX: chyba linky"); }));
    EXPECT_TRUE(Logged("FAX: odesláno"));
    EXPECT_TRUE(Logged("FAX: další řádek"));
    EXPECT_TRUE(Logged("FAX: jen do souboru"));
    EXPECT_THAT(messages_, Contains(engine::kMsgGateShow));
    EXPECT_THAT(messages_, Contains(engine::kMsgGateWrite));
    EXPECT_THAT(messages_, Contains(engine::kMsgGateError));
    engine::EngineDone();
    // EngineDone stops the gateway and leaves its thread state at 0.
    EXPECT_FALSE(engine::IsGateStarted());
    EXPECT_EQ(engine::GetGateThreadState(), 0);
}

}  // namespace
}  // namespace enginetest
