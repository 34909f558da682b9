/*
 * Exercises the naming helpers. It covers NT service names and captions built from the office name
 * and group, and gateway captions built from service bits and line types. It also covers
 * whole-word lookup in switch lists and the program's file version read from its resource. The Get
 * functions keep their first result until ResetInstanceNames, while the Build functions compute a
 * fresh value on each call.
 */
#include "engine/instance_names.h"

#include <gtest/gtest.h>

#include "common/testsupport/temp_root.h"
#include "compat/win/version.h"

namespace engine {
namespace {

TEST(InstanceNames, ServiceNamesAndCaptionsByGroup) {
    ResetInstanceNames();
    EXPECT_EQ(GetNTServiceName("Firma", 1), "mxhubldr_on_Firma");
    EXPECT_EQ(GetNTServiceName("Jiná", 5), "mxhubldr_on_Firma");  // kept from the first call
    EXPECT_EQ(GetNTServiceDisplayName("Firma", 12), "MailVyx MESSAGING SERVER na Firma, konfigurace č.12");
    ResetInstanceNames();
    EXPECT_EQ(BuildNTServiceName("Firma", 12), "mxhubldr_on_Firma_12");
    EXPECT_EQ(BuildNTServiceDisplayName("Firma", 1), "MailVyx MESSAGING SERVER na Firma");
    // A long office name cannot push the kept names past their 255 characters.
    EXPECT_EQ(BuildNTServiceName(std::string(300, 'x'), 12), "mxhubldr_on_" + std::string(243, 'x'));
    EXPECT_EQ(BuildNTServiceDisplayName(std::string(300, 'y'), 1).size(), 255u);

    // A blank name counts as empty: group 1 adds nothing to the title, while another group adds
    // konfigurace #N.
    EXPECT_EQ(GetConfigCaption("", 1), "");
    EXPECT_EQ(MainWindowTitle(GetInstanceCaption("Office", GetConfigCaption("   ", 1))),
              "MailVyx MESSAGING SERVER (Office)");
    EXPECT_EQ(MainWindowTitle(GetInstanceCaption("Office", GetConfigCaption("", 12))),
              "MailVyx MESSAGING SERVER (Office/konfigurace #12)");
    EXPECT_EQ(GetConfigCaption(" Fax ", 3), " Fax ");  // tested trimmed, returned as stored
}

TEST(InstanceNames, GatewayCaptions) {
    // 0x300 yields SMS twice; the service names are joined with commas.
    EXPECT_EQ(GateServicesToText(0x300), "SMS,SMS");
    EXPECT_EQ(GateServicesToText(0x10000 | 0x8000 | 0x2 | 0x1), "MailVyx,Fax,LAN2,FaxAPI");
    EXPECT_EQ(GateServicesToText(0), "");
    // A caption is the services, a dash, the line text and an ID of at least two digits (ID100
    // grows). With the third field true, the device name replaces the COM port; line type 4 leaves
    // the part after the dash empty.
    EXPECT_EQ(GetGateConfigCaption({0, 3, false, "", "", 7}), "-LAN/WAN [ID07]");
    EXPECT_EQ(GetGateConfigCaption({0x1, 0, false, "", "2", 12}), "Fax-COM2 [ID12]");
    EXPECT_EQ(GetGateConfigCaption({0x1, 0, true, "USR Modem", "2", 1}), "Fax-USR Modem [ID01]");
    EXPECT_EQ(GetGateConfigCaption({0x2, 6, false, "", "", 3}), "MailVyx-TCP/IP [ID03]");
    EXPECT_EQ(GetGateConfigCaption({0x2, 4, false, "", "", 3}), "MailVyx- [ID03]");
    EXPECT_EQ(GetGateConfigCaption({0x2, 8, false, "", "", 100}), "MailVyx-GAMMALINK [ID100]");
}

TEST(InstanceNames, HasListWordTable) {
    struct Case {
        const char* list;
        const char* word;
        bool found;
    } cases[] = {
        {"R", "R", true},              {"a:R b", "R", true},       {"DBG:RX", "R", false},
        {"ARR B", "R", false},         {"xR R", "R", true},        {"R:", "R", true},
        {"", "R", false},              {"ETRN:abc", "abc", true},  {"abcd", "abc", false},
    };
    // A word matches only as a whole item, with spaces and colons separating items.
    for (const auto& c : cases) EXPECT_EQ(HasListWord(c.list, c.word), c.found) << c.list << " / " << c.word;
}

// Embeds a version resource in this test program, which GetServerFileVersion() reads when given no
// file.
MAILVYX_VERSION_RESOURCE("\\StringFileInfo\\040904E4\\FileVersion=4.00.0123");

TEST(ServerFileVersion, ReadsTheProgramsResourceOnceAndRetriesWhenEmpty) {
    ResetInstanceNames();
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain", "no resource");
    EXPECT_EQ(GetServerFileVersion(dir / "plain"), "");
    // An empty value is read again: the next call finds the running program's text.
    EXPECT_EQ(GetServerFileVersion(), "4.00.0123");
    // A found value is kept, whatever file is asked for afterwards.
    EXPECT_EQ(GetServerFileVersion(dir / "plain"), "4.00.0123");
    ResetInstanceNames();
}

}  // namespace
}  // namespace engine
