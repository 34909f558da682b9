#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_office.h"
#include "adminlib/core_binding.h"
#include "common/testsupport/temp_root.h"

namespace {

using namespace adminlib;
using BindingOfficeTest = admintest::AdminOfficeTest;

TEST(CoreBinding, TextListsFindWithoutRegardToCase) {
    std::vector<std::string> list;
    AddPCharListItem(list, "jan@posta.cz");
    AddPCharListItem(list, "novak@posta.cz");
    EXPECT_EQ(FindPCharListItem(list, "NOVAK@posta.CZ"), 1);
    EXPECT_EQ(FindPCharListItem(list, "jiny@posta.cz"), -1);
    DisposePCharList(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(BindingOfficeTest, DirectorySettersChangeTheLoadedRecord) {
    SetOfficeSystemDir((base_ / "BRANA").string());  // no record loaded: nothing changes
    EXPECT_EQ(GetOfficeSystemDir(), "");
    OpenStandardOffice();
    const std::string gate = GetOfficeSystemDir();
    SetOfficeSystemDir((base_ / "BRANA").string());
    EXPECT_EQ(GetOfficeSystemDir(), NormalizeDir((base_ / "BRANA").string()));
    EXPECT_NE(GetOfficeSystemDir(), gate);
    SetPostOfficeDir((base_ / "P2").string());
    SetMailboxesDir((base_ / "S2").string());
    EXPECT_EQ(GetPostOfficeDir(), NormalizeDir((base_ / "P2").string()));
    EXPECT_EQ(GetMailboxesDir(), NormalizeDir((base_ / "S2").string()));
}

}  // namespace
