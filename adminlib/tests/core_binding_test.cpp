#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_office.h"
#include "adminlib/admin_log.h"
#include "adminlib/core_binding.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/network.h"
#include "store/bindery_users.h"
#include "store/heap_strings.h"

namespace {

using namespace adminlib;
using BindingOfficeTest = admintest::AdminOfficeTest;

TEST(CoreBinding, BinderyScanWithFullNamesAndTheStartOfANewScan) {
    testsupport::TempRoot root;
    wmcore::ResetNetwork();
    std::vector<std::string> lines;
    SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
    auto& server = wmcore::Network().netWareServers["FS1"];
    server.binderyUsers = {{"NOVAK", 0x30}, {"ADMIN", 0x20}};
    server.fullNames = {{"NOVAK", "Jan Novák"}};
    ASSERT_EQ(wmcore::wmAttachNetWare("FS1"), 0);
    EXPECT_EQ(LookupUserFullName("novak"), "Jan Novák");
    EXPECT_EQ(LookupUserFullName("ADMIN"), "");

    wmcore::TBinderySearch search{};
    search.objectId = 12345;  // left from an earlier scan: FindFirstObject starts anew
    ASSERT_EQ(FindFirstObject("N*", wmcore::kBinderyUser, search), 0);
    ASSERT_NE(search.fullName, nullptr);
    EXPECT_EQ(store::ReadHeapString(search.fullName), "Jan Novák");
    EXPECT_NE(ScanBinderyObject("N*", wmcore::kBinderyUser, search), 0);  // no further match
    store::ReleaseBinderySearch(search);
    SetTraceSink(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "FindFirstObject: Result: 0");
    wmcore::ResetNetwork();
}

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
