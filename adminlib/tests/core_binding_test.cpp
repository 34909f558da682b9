#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin_office.h"
#include "adminlib/core_binding.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/session.h"

namespace {

using namespace adminlib;
using BindingOfficeTest = admintest::AdminOfficeTest;
namespace fs = std::filesystem;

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

// Directories set while one office is open give way to those of the next office loaded.
TEST_F(BindingOfficeTest, SetDirectoriesEndWithTheNextOfficeLoaded) {
    const fs::path first = base_;
    base_ = root_.path() / "JINY";
    MakeOffice();
    const fs::path other = base_;
    base_ = first;
    OpenStandardOffice();
    SetOfficeSystemDir((first / "BRANA").string());
    SetPostOfficeDir((first / "P2").string());
    SetMailboxesDir((first / "S2").string());

    SetLaunchDir(other.string());
    Bytes table;
    ASSERT_EQ(LoadEMIConfigurationCore(table), 0);
    EXPECT_EQ(GetOfficeSystemDir(), NormalizeDir((other / "GATE").string()));
    EXPECT_EQ(GetPostOfficeDir(), NormalizeDir((other / "POSTA").string()));
    EXPECT_EQ(GetMailboxesDir(), NormalizeDir((other / "SCHRANKY").string()));
}

// The second archive directory is the session's alone: none until one is given, kept across a
// configuration load, dropped with the library state.
TEST_F(BindingOfficeTest, SecondArchiveDirectory) {
    OpenStandardOffice();
    EXPECT_EQ(GetArchiveDir2(), "");
    wmcore::SetArchiveDir2((base_ / "ARCHIV2").string());
    Bytes table;
    ASSERT_EQ(LoadEMIConfigurationCore(table), 0);
    EXPECT_EQ(GetArchiveDir(), NormalizeDir((base_ / "ARCHIV").string()));
    EXPECT_EQ(GetArchiveDir2(), NormalizeDir((base_ / "ARCHIV2").string()));
    SetSessionOption(0);
    EXPECT_EQ(GetArchiveDir2(), "");
}

// Nothing of NetWare until the network has it; then the attached server's logged-on user.
TEST_F(BindingOfficeTest, NetWareAttachAndLoggedUser) {
    std::uint32_t id = 0xDEAD;
    EXPECT_FALSE(wmNetWareServerKnown("SRV1"));
    EXPECT_NE(wmAttachNetWare("SRV1"), 0);
    EXPECT_EQ(NetStartGetMyUserID(id), 1);
    EXPECT_EQ(id, 0xDEADu);

    wmcore::Network().netWareServers["SRV1"].loggedUser = 0x1234;
    wmcore::Network().netWareServers["SRV2"];
    EXPECT_TRUE(wmNetWareServerKnown("srv1"));
    ASSERT_EQ(wmAttachNetWare("srv1"), 0);
    EXPECT_EQ(NetStartGetMyUserID(id), 0);
    EXPECT_EQ(id, 0x1234u);
    ASSERT_EQ(wmAttachNetWare("SRV2"), 0);
    id = 0xDEAD;
    EXPECT_EQ(NetStartGetMyUserID(id), 2);
    EXPECT_EQ(id, 0xDEADu);
    wmcore::wmDetachNetWare();
    wmcore::ResetNetwork();
}

wmcore::TMailVyxAddress Entry(char kind, std::string_view name) {
    wmcore::TMailVyxAddress a{};
    a.userType = kind;
    a.u.localUserName[0] = static_cast<unsigned char>(name.size());
    std::memcpy(a.u.localUserName + 1, name.data(), name.size());
    return a;
}

unsigned char* CoreText(std::string_view text) {
    auto* block = static_cast<unsigned char*>(wmGetMem(static_cast<std::uint32_t>(text.size() + 1)));
    block[0] = static_cast<unsigned char>(text.size());
    std::memcpy(block + 1, text.data(), text.size());
    return block;
}

// Entries are appended in order. A deep release gives back the "$" texts taken from the core's heap
// too (the sanitizer build's leak check would catch one left behind); a shallow one leaves them to
// the caller, who may still use them and gives them back with wmFreeMem.
TEST(CoreBinding, AddressListOnTheCoresHeap) {
    EXPECT_EQ(wmGetMem(0), nullptr);
    wmFreeMem(nullptr);
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        wmcore::TMailVyxAddress* list = nullptr;
        ASSERT_EQ(AddAddressToAddressListCore(Entry('L', "Novák"), list), 0);
        wmcore::TMailVyxAddress dollar{};
        dollar.userType = '$';
        unsigned char* texts[3] = {CoreText("jedna"), CoreText("dva"), CoreText("tři")};
        for (int i = 0; i < 3; ++i) dollar.u.dollarTexts[i] = texts[i];
        ASSERT_EQ(AddAddressToAddressListCore(dollar, list), 0);
        ASSERT_EQ(AddAddressToAddressListCore(Entry('S', "Schránka"), list), 0);

        std::string kinds;
        for (const wmcore::TMailVyxAddress* n = list; n; n = n->next) kinds += n->userType;
        EXPECT_EQ(kinds, "L$S");
        EXPECT_EQ(list->next->u.dollarTexts[2], texts[2]);

        FreeAddressList(list, deep);
        EXPECT_EQ(list, nullptr);
        if (!deep) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(texts[1] + 1), texts[1][0]), "dva");
            for (unsigned char* t : texts) wmFreeMem(t);
        }
    }
}

}  // namespace
