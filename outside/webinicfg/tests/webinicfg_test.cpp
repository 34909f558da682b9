/*
 * Checks NastavIni against the mail-transfer library's INI name. With no name set the result is 1.
 * Once a name is set the call returns 0, records the file and mode, and creates the file if it is
 * missing. A file that already exists keeps its content.
 */
#include <gtest/gtest.h>

#include "common/testsupport/temp_root.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/state.h"
#include "outside/webinicfg/webinicfg.h"

namespace webinicfg {
namespace {

TEST(WebIniCfgTest, TakesTheMailTransferIniFile) {
    ResetLibrary();
    mailxfer::ResetLibrary();
    EXPECT_EQ(NastavIni(0), 1);  // no file named yet

    testsupport::TempDir dir;
    auto ini = dir / "circuitgw.i02";
    mailxfer::SetININame(ini.string());
    EXPECT_EQ(NastavIni(0), 0);
    EXPECT_EQ(control::IniFile(), ini.string());
    EXPECT_EQ(control::Mode(), 0);
    EXPECT_TRUE(std::filesystem::exists(ini));

    testsupport::WriteFile(ini, "[main]\r\nremotecontrol=1\r\n");
    EXPECT_EQ(NastavIni(0), 0);
    EXPECT_EQ(testsupport::ReadFile(ini), "[main]\r\nremotecontrol=1\r\n");  // left as it was
    // Three calls are listed, including the first one that failed, because the call is recorded
    // before anything is checked.
    EXPECT_EQ(control::Calls(), (std::vector<std::string>{"NastavIni(0)", "NastavIni(0)", "NastavIni(0)"}));
    ResetLibrary();
    mailxfer::ResetLibrary();
}

}  // namespace
}  // namespace webinicfg
