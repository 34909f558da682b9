/*
 * Checks the service helpers against fixed inputs: finding a configuration section by name in
 * msvyx.ini, splitting gate text into lines, sending gate text to the two log writers, building
 * the gate's argument list, and the failure text for each start code. Each test builds its own
 * files under a temporary root. The only state the cases share is the two global line collectors.
 */
#include "service/svc_variants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testsupport/temp_root.h"

namespace service {
namespace {

// Only sections whose name starts with gvyxpc, in any case, are candidates. "Beta" in [Other] is
// passed over, and the answer 12 comes from [GVYXPC12]. The non-numeric suffixes of [gvyxpcX] and
// [gvyxpc-2] both answer 1. Names compare with case, so "beta" answers -2.
TEST(FindConfigByNameSvc, FindsTheSectionThatCarriesTheName) {
    testsupport::TempRoot root;
    testsupport::TempDir office;
    testsupport::WriteFile(office / "msvyx.ini",
                           "[Other]\r\nKonfigName=Beta\r\n[gvyxpc1]\r\nKonfigName=Alfa\r\n[GVYXPC12]\r\nKonfigName=Beta\r\n"
                           "[gvyxpcX]\r\nKonfigName=Gama\r\n[gvyxpc-2]\r\nKonfigName=Delta\r\n");
    const std::string dir = office.path().string();
    struct Case {
        std::string name, trimmed;
        int result;
    } cases[] = {
        {"Beta", "Beta", 12}, {"beta", "beta", -2}, {"  Alfa \t", "Alfa", 1},
        {"Gama", "Gama", 1},  {"Delta", "Delta", 1}, {"Nikde", "Nikde", -2},
    };
    for (auto c : cases) {
        // The name is passed by reference and comes back trimmed of spaces and tabs, as the second
        // expectation checks.
        std::string name = c.name;
        EXPECT_EQ(FindConfigByNameSvc(name, dir), c.result) << c.name;
        EXPECT_EQ(name, c.trimmed);
    }
    // Nothing was created by the look-ups.
    EXPECT_EQ(testsupport::ReadFile(office / "msvyx.ini").find("Nikde"), std::string::npos);
}

TEST(FindConfigByNameSvc, MissingFileOrNoConfigurationSections) {
    testsupport::TempRoot root;
    testsupport::TempDir office;
    std::string name = "Alfa";
    // A missing file answers -2 and is not created. A trailing slash on the directory is accepted
    // as well as none.
    EXPECT_EQ(FindConfigByNameSvc(name, office.path().string() + "/"), -2);
    EXPECT_FALSE(std::filesystem::exists(office / "msvyx.ini"));
    testsupport::WriteFile(office / "msvyx.ini", "[Main]\r\nKonfigName=Alfa\r\n");
    // A file with no gvyxpc section also answers -2, even though the name is present.
    EXPECT_EQ(FindConfigByNameSvc(name, office.path().string()), -2);
}

// A CR, an LF, or either pair CR LF or LF CR ends one line. Two CRs or two LFs in a row make an
// empty line. A final terminator adds no empty line, and empty text gives one empty line.
TEST(SplitGateLines, LineEndsInEveryOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"A\r\nB\r\n", {"A", "B"}}, {"A\nB\rC", {"A", "B", "C"}}, {"A\n\rB", {"A", "B"}},
        {"A\r\rB", {"A", "", "B"}}, {"", {""}},                    {"\r\n", {""}},
        {"A\n\nB\n", {"A", "", "B"}},
    };
    for (const auto& c : cases) {
        std::string buffer = c.text;
        std::vector<std::string> got;
        // The splitter takes a writable buffer, so each case works on its own copy of the text.
        for (const char* line : SplitGateLines(buffer.data())) got.emplace_back(line);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

std::vector<std::string> g_event, g_file;

TEST(GateTextCallbacks, LinesGoToTheirWriters) {
    // Shown text reaches the first writer without its CR LF. Written text reaches the second
    // writer one line per entry. Of the empty error text and the null shown text, one empty line
    // in all reaches the first writer.
    SetGateLogWriters({[](const char* t) { g_event.emplace_back(t); }, [](const char* t) { g_file.emplace_back(t); }});
    char show[] = "INTR: Startuji INTRANET službu...\r\n";
    char write[] = "A\nB";
    char error[] = "";
    GateShowTextSvc(show);
    GateWriteTextSvc(write);
    GateErrorTextSvc(error);
    GateShowTextSvc(nullptr);
    EXPECT_EQ(g_event, (std::vector<std::string>{"INTR: Startuji INTRANET službu...", ""}));
    EXPECT_EQ(g_file, (std::vector<std::string>{"A", "B"}));
    // With no writers set, later text is dropped and the event count stays at 2.
    SetGateLogWriters({});
    char more[] = "dropped";
    GateShowTextSvc(more);
    EXPECT_EQ(g_event.size(), 2u);
}

TEST(BuildGateArgs, SwitchesOfTheProcessWithoutGroupNameAndOffice) {
    std::vector<std::string> process{"/opt/mxhubldr", "/cg:3", "-CG:3", "C:\\PO", "/CN:x", "/emi:C:\\Q\\", "-DBG", "/W9X"};
    // The process's first argument, the bare C:\PO, the /CN: switch and the process's own /emi:
    // switch are left out. /emi: is rebuilt from the office directory and placed second, and the
    // other switches keep their order.
    EXPECT_EQ(BuildGateArgs("/opt/mxhubldr", "C:\\PO\\", 3, process),
              (std::vector<std::string>{"/opt/mxhubldr", "/emi:C:\\PO\\", "/cg:3", "-CG:3", "-DBG", "/W9X"}));
    EXPECT_EQ(BuildGateArgs("p", "D\\", 1, {"p"}), (std::vector<std::string>{"p", "/emi:D\\"}));
    std::vector<std::string> many{"p"};
    for (int i = 0; i < 50; ++i) many.push_back("-X" + std::to_string(i));
    auto args = BuildGateArgs("p", "D\\", 2, many);
    // The cap leaves room for the program, the /emi: switch and the first 29 switches, -X0 through
    // -X28.
    ASSERT_EQ(args.size(), kMaxGateArgs);
    EXPECT_EQ(args.back(), "-X28");
}

}  // namespace
}  // namespace service

#include "service/start_texts.h"

namespace service {
namespace {

// Code 1 puts the office directory in quotes after a CR, code 5 names msvyx.ini joined to that
// directory, and code 0 has no text.
TEST(StartFailureText, OneTextPerStartCode) {
    EXPECT_EQ(StartFailureText(1, "C:\\PO\\"), "Chyba při čtení MailVyx konfigurace \rz \"C:\\PO\\\" !");
    EXPECT_EQ(StartFailureText(2, "C:\\PO\\"), "Chyba při inicializaci Windows Sockets!");
    EXPECT_EQ(StartFailureText(3, "C:\\PO\\"), "MailVyx MESSAGING SERVER nebyl na tomto počítači řádně nainstalován.");
    EXPECT_EQ(StartFailureText(5, "C:\\PO\\"), "Chyba při čtení konfigurace z \"C:\\PO\\msvyx.ini\" !");
    EXPECT_EQ(StartFailureText(8, "C:\\PO\\"), "Neexistující konfigurace - program bude ukončen!");
    EXPECT_EQ(StartFailureText(0, "C:\\PO\\"), "");
}

}  // namespace
}  // namespace service
