/*
 * Calls ReadEngineSwitches on argument lists whose first entry is the program name, then checks
 * RunState, Engine() and OfficeDirText. ResetRunState runs first in each case so that every case
 * starts from defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/codepage.h"
#include "engine/engine_state.h"
#include "engine/engine_switches.h"
#include "engine/run_state.h"

namespace engine {
namespace {

struct GroupCase {
    std::string arg;
    int group;
};

class ConfigGroupSwitch : public ::testing::TestWithParam<GroupCase> {};

// A /CG value outside 1..99, or one that is not a number, gives group 1, but ConfigGroupGiven is
// still set. Slash and dash forms and any letter case are accepted.
TEST_P(ConfigGroupSwitch, OutOfRangeAndNonNumbersGiveTheMainConfiguration) {
    ResetRunState();
    ReadEngineSwitches({"mxhub", GetParam().arg});
    EXPECT_EQ(Engine().ConfigGroup, GetParam().group);
    EXPECT_TRUE(RunState().ConfigGroupGiven);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigGroupSwitch,
                         ::testing::Values(GroupCase{"/CG:0", 1}, GroupCase{"/CG:100", 1}, GroupCase{"/CG:x", 1},
                                           GroupCase{"-cg:3", 3}, GroupCase{"/CG:99", 99}, GroupCase{"/CG:", 1},
                                           GroupCase{"/cg:-5", 1}));

TEST(EngineSwitches, ValuesOfEverySwitch) {
    ResetRunState();
    // CN is trimmed, DBG keeps its colon and is upper-cased (:r gives :R), and the bare CONFIG is
    // taken as the office directory.
    ReadEngineSwitches({"mxhub", "/CA:3", "-CN:  Pobočka  ", "/dbg:r", "/ETRN:example.cz", "/HIDE", "CONFIG"});
    const EngineRunState& r = RunState();
    EXPECT_EQ(r.ConnectAttempts, 3);
    EXPECT_EQ(r.ConfigName, "Pobočka");
    EXPECT_EQ(r.DebugOptions, ":R");
    EXPECT_EQ(r.ETRNDomain, "example.cz");
    EXPECT_FALSE(r.ConfigGroupGiven);
    // The bare argument is an office directory.
    EXPECT_EQ(r.OfficeDirArg, "CONFIG");

    ResetRunState();
    // A non-numeric /CA leaves the default of 1.
    ReadEngineSwitches({"mxhub", "/CA:many"});
    EXPECT_EQ(RunState().ConnectAttempts, 1);
}

TEST(EngineSwitches, FirstBareArgumentWinsAndEmiOverridesBoth) {
    ResetRunState();
    ReadEngineSwitches({"mxhub", "D:\\Posta", "E:\\Jina"});
    EXPECT_EQ(RunState().OfficeDirArg, "D:\\Posta");
    // OfficeDirText appends a separator of the path's own style: a backslash here and a slash for
    // /srv/office.
    EXPECT_EQ(OfficeDirText(), "D:\\Posta\\");

    ResetRunState();
    ReadEngineSwitches({"mxhub", "D:\\Posta", "/EMI:/srv/office", "E:\\Jina"});
    EXPECT_EQ(RunState().OfficeDirArg, "/srv/office");
    EXPECT_EQ(OfficeDirText(), "/srv/office/");
}

TEST(EngineSwitches, LongValuesAreCutToTheirFields) {
    ResetRunState();
    const std::string longDir = "/" + std::string(600, 'a');
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "ř";
    // Limits are counted in characters by CharCount; the cut office directory still ends with its
    // slash, and ř appears upper-cased as Ř.
    ReadEngineSwitches({"mxhub", "/EMI:" + longDir, "/DBG:" + longText, "/ETRN:" + longText});
    EXPECT_EQ(common::CharCount(OfficeDirText()), kMaxOfficeDir);
    EXPECT_EQ(OfficeDirText().back(), '/');
    EXPECT_EQ(common::CharCount(RunState().DebugOptions), kMaxDebugOptions);
    EXPECT_EQ(RunState().DebugOptions.substr(0, 3), ":Ř");
    EXPECT_EQ(common::CharCount(RunState().ETRNDomain), kMaxETRNDomain);
}

TEST(EngineSwitches, ExitOnlyWithTheSlash) {
    EXPECT_TRUE(IsExitSwitch("/EXIT"));
    EXPECT_TRUE(IsExitSwitch("/exit"));
    EXPECT_FALSE(IsExitSwitch("-EXIT"));
    EXPECT_FALSE(IsExitSwitch("/EXITNOW"));
}

TEST(EngineSwitches, StrToIntDefTakesWholeNumbersOnly) {
    EXPECT_EQ(StrToIntDef("42", 1), 42);
    EXPECT_EQ(StrToIntDef("-7", 1), -7);
    // A leading $ marks hex, so $1F is 31; trailing letters, a value beyond int range and empty
    // text give the default.
    EXPECT_EQ(StrToIntDef("$1F", 1), 31);
    EXPECT_EQ(StrToIntDef("12x", 1), 1);
    EXPECT_EQ(StrToIntDef("99999999999", 1), 1);
    EXPECT_EQ(StrToIntDef("", 5), 5);
}

}  // namespace
}  // namespace engine
