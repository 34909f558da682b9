/*
 * Tests how the store reads post-office data over the open-office fixture: office and
 * configuration records, sending rights, internet and X.400 addresses, directories, NetWare paths
 * and connections, and account associations. Each test writes its files under the fixture's base
 * directory and sets up the simulated network in wmcore, then checks what the store reads back.
 * Records are checked through RecordView at fixed byte offsets.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "adminlib/assoc.h"
#include "adminlib/x400_files.h"
#include "compat/win/paths.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/aliases.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"
#include "store/binding.h"
#include "store/emi_record.h"
#include "store/testsupport/office_fixture.h"
#include "open_office.h"
#include "store/x400.h"

namespace {

using storetest::OfficeFixture;
using testsupport::TempRoot;
using testsupport::WriteFile;
namespace fs = std::filesystem;

using BindingTest = storetest::OpenOfficeTest;

TEST_F(BindingTest, OldOfficeRecordsArePatched) {
    ASSERT_EQ(OfficeFixture::WriteOfficeRecord("PRAHA", 2, "Pošta Praha"), 0);
    auto rec = store::ReadOfficeRecord("PRAHA.GOU");
    ASSERT_TRUE(rec);
    // A current record has the kind as a 16-bit field, the full name as a code page 852 string of
    // up to 60 characters, and 0 at offset 1529.
    EXPECT_EQ(common::RecordView(*rec).U16(store::kOfficeKindOffset), 2);
    EXPECT_EQ(common::RecordView(*rec).ShortStr(store::kOfficeFullNameOffset, 60, common::CodePage::kCp852), "Pošta Praha");
    EXPECT_EQ(common::RecordView(*rec).U32(1529), 0u);

    // The older layout, 1639 bytes, with garbage where the newer fields lie.
    std::string old(1639, '\x77');
    // Every byte but the first is 0x77, so any newer field the reader leaves unset would show it.
    old[0] = 0;
    WriteFile(base / "GATE" / "BRNO.GOU", old);
    rec = store::ReadOfficeRecord("BRNO.GOU");
    ASSERT_TRUE(rec);
    // The 1639-byte record comes back extended to the current 2101 bytes.
    ASSERT_EQ(rec->size(), 2101u);
    const common::RecordView v(*rec);
    // The eight 32-bit values from 1529 to 1557 become 1, and for e from 2 to 8 the bytes at 1541
    // + 49e (1639 for e = 2) and 1948 + 17e (1982 for e = 2) are cleared.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(v.U32(1529 + 4 * k), 1u);
    for (int e = 2; e <= 8; ++e) {
        EXPECT_EQ(v.U8(1541 + 49 * e), 0);
        EXPECT_EQ(v.U8(1948 + 17 * e), 0);
    }
    // A missing file yields no record rather than an empty one.
    EXPECT_FALSE(store::ReadOfficeRecord("NONE.GOU"));
}

TEST_F(BindingTest, SendingRestrictionsByKindAndRights) {
    ASSERT_EQ(OfficeFixture::WriteOfficeRecord("MODEM", 0, "a"), 0);
    ASSERT_EQ(OfficeFixture::WriteOfficeRecord("X25", 1, "b"), 0);
    ASSERT_EQ(OfficeFixture::WriteOfficeRecord("SERVER", 2, "c"), 0);
    ASSERT_EQ(OfficeFixture::WriteOfficeRecord("KOMBI", 5, "d"), 0);
    ASSERT_EQ(OfficeFixture::WriteOfficeRecord("TCP", 6, "e"), 0);
    // User 0x10 holds only pvCommViaModem and user 0x11 only pvCommWithAnotherServer.
    ASSERT_TRUE(OfficeFixture::SetRights(base, {{0x10, store::pvCommViaModem}, {0x11, store::pvCommWithAnotherServer}}));
    ASSERT_EQ(OfficeFixture::Open(base, 0x10, "A"), 0);
    // For user 0x10, offices of kind 0 and 5 are refused and kind 1 and 6 allowed.
    EXPECT_FALSE(store::MaySendToPostOffice("MODEM", ""));
    EXPECT_TRUE(store::MaySendToPostOffice("X25", ""));
    EXPECT_FALSE(store::MaySendToPostOffice("KOMBI", ""));
    EXPECT_TRUE(store::MaySendToPostOffice("TCP", ""));
    EXPECT_FALSE(store::MaySendToPostOffice("NONE", ""));  // no record to judge by
    EXPECT_TRUE(store::MaySendToPostOffice("MODEM", "00000022"));  // for another user the core decides
    ASSERT_EQ(OfficeFixture::Open(base, 0x11, "B"), 0);
    EXPECT_TRUE(store::MaySendToPostOffice("MODEM", ""));
    EXPECT_FALSE(store::MaySendToPostOffice("SERVER", ""));
    // Opened as user 1 without a name, even an office with no record is allowed.
    ASSERT_EQ(OfficeFixture::Open(base, 1), 0);
    EXPECT_TRUE(store::MaySendToPostOffice("NONE", ""));
    // The counterpart's table of allowed users: user 0x11 is refused, others follow the default (no).
    std::string table(15, '\0');
    // Entries lie 5 bytes apart: user 0x11 at byte 5 with its flag at 9, user 0x12 at byte 10 with
    // its flag at 14.
    table[0] = 0;             // entry 0: users not listed may not
    table[5] = 0x11;          // user 0x11 ...
    table[9] = 0;             // ... refused
    table[10] = 0x12;         // user 0x12 ...
    table[14] = 1;            // ... allowed
    WriteFile(base / "GATE" / "TCP.GUS", table);
    ASSERT_EQ(OfficeFixture::Open(base, 0x11, "B"), 0);
    // With the table present, TCP is refused to user 0x11 although its kind was allowed before,
    // and sending for user 00000012, listed as allowed, passes.
    EXPECT_FALSE(store::MaySendToPostOffice("TCP", ""));
    EXPECT_TRUE(store::MaySendToPostOffice("TCP", "00000012"));
}

TEST_F(BindingTest, InternetAndX400RecordsComeCopiedAndClamped) {
    std::vector<std::uint8_t> inet;
    // The result is 1 while there is no internet configuration; once the domain is written, the
    // record reads back with it at offset 956.
    EXPECT_EQ(store::ReadInternetConfigCore(inet), 1);
    ASSERT_EQ(OfficeFixture::WriteInternetDomain("firma.cz"), 0);
    ASSERT_EQ(store::ReadInternetConfigCore(inet), 0);
    EXPECT_EQ(common::RecordView(inet).ShortStr(956, 255), "firma.cz");

    EXPECT_FALSE(store::GetUserX400RecordCore("00001A2B"));
    std::vector<std::uint8_t> rec(store::kX400Size, 0);
    ASSERT_TRUE(store::String2X400Address("S=Novak;C=CZ", rec));
    // 90 is out of range for the country field; the read returns it clamped to 3.
    rec[store::x400::kCountry] = 90;  // damaged on disk
    // The record is stored under the lower-case id and found again with the upper-case one.
    ASSERT_EQ(adminlib::SetUserX400Record("00001a2b", rec.data()), 0);
    const auto got = store::GetUserX400RecordCore("00001A2B");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[store::x400::kCountry], 3);
    EXPECT_EQ(store::X400Address2String(*got, true).substr(0, 8), "S=Novak;");
}

TEST_F(BindingTest, InternetAddressesOfAUser) {
    EXPECT_TRUE(store::GetInternetAddressesForUser("00000002").empty());
    // The alias list is NUL-separated and ends with an empty entry, 17 bytes including the final
    // two NULs.
    ASSERT_EQ(wmcore::wmSetAliasList("00000002", std::string("jan.novak\0Honza\0\0", 17).c_str()), 0);
    // The index holds a 16-bit count of 1 at offset 26 and one 8-character user id from offset 28;
    // the data record keeps a comma-separated address list at offset 9.
    std::vector<std::uint8_t> index(28 + 13, 0), data(138, 0);
    common::RecordWriter(index).U16(26, 1);
    common::RecordWriter(index).ShortStr(28, 8, "00000002");
    common::RecordWriter(data).ShortStr(9, 128, "honza, novak  ,jan.novak");
    WriteFile(base / "MVYX.XII", std::string(index.begin(), index.end()));
    WriteFile(base / "MVYX.XIA", std::string(data.begin(), data.end()));
    // Aliases come first; the data list is split at commas and trimmed, and honza and jan.novak
    // are dropped as repeats regardless of case, leaving novak.
    EXPECT_EQ(store::GetInternetAddressesForUser("00000002"), (std::vector<std::string>{"jan.novak", "Honza", "novak"}));
}

TEST_F(BindingTest, DirectoriesAndDates) {
    // Directories come back with a trailing separator.
    EXPECT_EQ(wmcore::wmGetSystemDir(), (base / "GATE").string() + "/");
    EXPECT_EQ(store::GetMailboxesDir(), (base / "SCHRANKY").string() + "/");
    wmcore::wmSetUserDir((base / "POSTA" / "00000001").string() + "\\");
    // A folder under the user's directory counts as inside the folder tree; the post-office
    // directory above it does not.
    EXPECT_TRUE(store::IsInFolderTree((base / "POSTA" / "00000001").string() + "\\FLDRS\\Pracovni\\"));
    EXPECT_FALSE(store::IsInFolderTree((base / "POSTA").string() + "\\"));
    const auto now = store::GetDateTimeRecord();
    EXPECT_GE(now.year, 2000);
}

TEST_F(BindingTest, NetWarePathsAndAttachment) {
    EXPECT_EQ(store::NetwarePath("F:\\POSTA\\DIR"), "");
    win::AddShare("SRV", "VOL", root / "srv-vol");
    ASSERT_EQ(win::MapNetworkDrive('F', "\\\\SRV\\VOL"), 0);
    // A mapped share becomes a NetWare path only once the simulated server has a logged-on user;
    // then the drive letter gives way to SRV/VOL: and the rest of the path is kept.
    EXPECT_EQ(store::NetwarePath("F:\\POSTA\\DIR"), "");  // not a NetWare server
    wmcore::Network().netWareServers["SRV"].loggedUser = 0x42;
    EXPECT_EQ(store::NetwarePath("F:\\POSTA\\DIR"), "SRV/VOL:POSTA\\DIR");
    // Attaching ignores case and may be repeated; nil gives -1 and an unknown server a nonzero
    // result.
    EXPECT_EQ(store::AttachNetWareServer(nullptr), -1);
    EXPECT_EQ(store::AttachNetWareServer("srv"), 0);
    EXPECT_EQ(store::AttachNetWareServer("SRV"), 0);
    EXPECT_NE(store::AttachNetWareServer("OTHER"), 0);
    EXPECT_EQ(store::AttachOfficeNetWareServer(""), 6);  // the record's directory names no server
    // Attaching for the office also takes the server's logged-on user as the core's user id, 0x42
    // here; without a logged-on user the result is 7.
    EXPECT_EQ(store::AttachOfficeNetWareServer("srv"), 0);
    EXPECT_EQ(wmcore::wmGetUserId(), 0x42u);
    wmcore::Network().netWareServers["SRV"].loggedUser.reset();
    EXPECT_EQ(store::AttachOfficeNetWareServer("SRV"), 7);
    // Drops the connection so later tests start detached.
    store::ReleaseNetWareConnection();
}

TEST_F(BindingTest, AccountAssociationServices) {
    EXPECT_FALSE(store::OfficeIsAssoc(base.string()));
    std::vector<std::uint8_t> rec;
    // Without association data the result is 138 and the record is 416 zero bytes.
    EXPECT_EQ(store::GetUserNDSNTInfo("00001A2B", rec), 138);
    EXPECT_EQ(rec, std::vector<std::uint8_t>(416, 0));
    WriteFile(base / "MAILVYX.ACN", std::string(48, 'x'));
    EXPECT_FALSE(store::OfficeIsAssoc(base.string()));
    // The association file counts only from 49 bytes up; a trailing separator on the directory is
    // accepted.
    WriteFile(base / "MAILVYX.ACN", std::string(49, 'x'));
    EXPECT_TRUE(store::OfficeIsAssoc(base.string() + "/"));
    fs::remove(base / "MAILVYX.ACN");

    ASSERT_EQ(adminlib::SetAssocNTUser("00001a2b", "SERVER1", "novak"), 0);
    ASSERT_EQ(adminlib::SetAssocNDSUser("00001A2C", "TREE", "O=FIRMA", "dvorak"), 0);
    EXPECT_TRUE(store::OfficeIsAssoc(base.string()));
    ASSERT_EQ(store::GetUserNDSNTInfo("00001A2B", rec), 0);
    const common::RecordView v(rec);
    // The record has 1 at offset 9 and the NT user name at 318; the NDS user name lies at 367.
    EXPECT_EQ(v.U32(9), 1u);
    EXPECT_EQ(v.ShortStr(318, 48), "novak");
    // The id lookup is exact, so the lower-case id gives 645, like an unknown one.
    EXPECT_EQ(store::GetUserNDSNTInfo("00001a2b", rec), 645);  // compared exactly
    EXPECT_EQ(store::GetUserNDSNTInfo("0000FFFF", rec), 645);
    ASSERT_EQ(store::GetUserNDSNTInfo("00001A2C", rec), 0);
    EXPECT_EQ(common::RecordView(rec).ShortStr(367, 48), "dvorak");

    // The logged-on network account finds its post-office user.
    std::string id;
    EXPECT_FALSE(store::ValidNTNDSNWUser("\\\\SERVER1\\POSTA", id));
    wmcore::Network().connectedUsers["SERVER1"] = "NOVAK";
    // The network user NOVAK connected to SERVER1 maps to the id associated with SERVER1 and
    // novak, matched regardless of case.
    EXPECT_TRUE(store::ValidNTNDSNWUser("\\\\SERVER1\\POSTA", id));
    EXPECT_EQ(id, "00001A2B");
    id.clear();
    wmcore::Network().connectedUsers.clear();
    wmcore::Network().ndsLogin = wmcore::NetworkSimulation::NdsLogin{"cn=Dvorak", "tree", "o=firma"};
    // Without a connection, an NDS login whose name, tree and context match the stored association
    // up to case selects the second user.
    EXPECT_TRUE(store::ValidNTNDSNWUser("\\\\SERVER1\\POSTA", id));
    EXPECT_EQ(id, "00001A2C");
}

TEST_F(BindingTest, ServerNameFromDirectory) {
    // A UNC path names its server; a local or unmapped drive letter gives this computer's name,
    // and a mapped letter, in either case, gives the share's server.
    EXPECT_EQ(store::ServerNameFromDirectory("\\\\FILESRV\\DATA\\POSTA"), "FILESRV");
    EXPECT_EQ(store::ServerNameFromDirectory("G:\\POSTA"), wmcore::ComputerName());
    win::AddShare("NAS1", "SHARE", root / "nas1-share");
    ASSERT_EQ(win::MapNetworkDrive('G', "\\\\NAS1\\SHARE"), 0);
    EXPECT_EQ(store::ServerNameFromDirectory("g:\\POSTA"), "NAS1");
    EXPECT_EQ(store::ServerNameFromDirectory("C:\\POSTA"), wmcore::ComputerName());
    EXPECT_FALSE(wmcore::ComputerName().empty());
    // Mapped drives and UNC paths count as network drives; C: does not.
    EXPECT_TRUE(wmcore::wmIsNetworkDrive("G:\\POSTA"));
    EXPECT_TRUE(wmcore::wmIsNetworkDrive("\\\\NAS1\\SHARE"));
    EXPECT_FALSE(wmcore::wmIsNetworkDrive("C:\\POSTA"));
}

}  // namespace
