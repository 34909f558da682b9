/*
 * Tests the counterpart-office records of a standard office: how connection blocks combine, the
 * TCP/IP record with its defaults and damaged-file handling, and the three records
 * GetPostOfficeInfo builds from defaults, saved gateway files or the older 1639-byte forms. It
 * also tests passwords, restricted-user lists, deletion, renaming, and helpers for checksums,
 * domains, aliases, password checks, the network user list and NetWare paths. OpenStandardOffice
 * prepares office POSTA1. base_ is the office directory and Gate() the directory of the per-office
 * gateway files, whose names are the office name plus an extension for each kind of record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "admin_office.h"
#include "adminlib/admin_helpers.h"
#include "adminlib/core_binding.h"
#include "adminlib/counterpart_files.h"
#include "adminlib/emi_save.h"
#include "adminlib/net_user_list.h"
#include "adminlib/office_lists.h"
#include "adminlib/tcpip_config.h"
#include "common/atomic_file.h"
#include "outside/wmcore/session.h"

namespace {

using namespace adminlib;
using admintest::AdminOfficeTest;
namespace fs = std::filesystem;

using CounterpartTest = AdminOfficeTest;

common::RecordView View(std::span<const std::uint8_t> r) {
    return common::RecordView(r);
}

// Returns true when every byte in [off, off + len) equals value; a zero length gives true. The
// range must lie inside the record.
bool AllBytes(std::span<const std::uint8_t> r, std::size_t off, std::size_t len, std::uint8_t value) {
    return std::all_of(r.begin() + off, r.begin() + off + len, [&](std::uint8_t b) { return b == value; });
}

TEST(ConnectionBlocks, CombiningAndKinds) {
    ConnectionBlock a{}, b{};
    common::RecordWriter wa(a), wb(b);
    // The flags 0x0F and 0x0A combine to 0x0A, which fits a bitwise AND; later 0x0F and 8 give 8.
    wa.U16(block::kFlags, 0x0F);
    wb.U16(block::kFlags, 0x0A);
    // A limit of -1 gives way to 5000, but -1 and -7 give -1, so a negative value is not taken as
    // the smaller limit.
    wa.I32(block::kMaxOutSize, -1);
    wb.I32(block::kMaxOutSize, 5000);
    wa.I32(block::kMaxInSize, -1);
    wb.I32(block::kMaxInSize, -7);
    wa.I16(block::kMinMessages, 3);
    wb.I16(block::kMinMessages, 2);
    // A wait set on one side only is kept: 10 with 0 gives 10, and 0 with 20 gives 20.
    wa.I16(block::kWaitStandard, 10);
    wb.I16(block::kWaitLow, 20);
    // Block a opens every one of the 672 time bytes. Block b opens one input slot and puts 2 in
    // one output slot. The result opens just those two, and the 1 and 2 give 1.
    wa.Fill(block::kInTimes, 672, 1);
    wb.U8(block::kInTimes + 5, 1);
    wb.U8(block::kOutTimes + 7, 2);
    // A password set in only one block does not reach the combined block.
    wa.ShortStr(block::kPassword, 8, "heslo");
    const ConnectionBlock c = CombineBlocks(a, b);
    const common::RecordView v(c);
    EXPECT_EQ(v.U16(block::kFlags), 0x0A);
    EXPECT_EQ(v.I32(block::kMaxOutSize), 5000);
    EXPECT_EQ(v.I32(block::kMaxInSize), -1);
    EXPECT_EQ(v.I16(block::kMinMessages), 2);
    EXPECT_EQ(v.I16(block::kWaitStandard), 10);
    EXPECT_EQ(v.I16(block::kWaitLow), 20);
    EXPECT_EQ(std::count(c.begin(), c.begin() + 672, 1), 2);
    EXPECT_EQ(c[block::kInTimes + 5], 1);
    EXPECT_EQ(c[block::kOutTimes + 7], 1);
    EXPECT_EQ(v.ShortStr(block::kPassword, 8), "");
    // Spoj2XSpoj maps connection types 0 to 10 to masks through a fixed table; for example type 5
    // gives 3 and type 10 gives 0. A type outside the range, such as -1, gives 0.
    const std::vector<std::uint16_t> masks = {1, 2, 4, 8, 32, 3, 16, 17, 18, 19, 0};
    for (int t = 0; t <= 10; ++t) EXPECT_EQ(Spoj2XSpoj(t), masks[static_cast<std::size_t>(t)]) << t;
    EXPECT_EQ(Spoj2XSpoj(-1), 0);
}

TEST_F(CounterpartTest, TcpRecordDefaultAndDamagedFile) {
    OpenStandardOffice();
    TcpRecord r;
    ASSERT_EQ(GetTCPIPConfig(r), 0);
    // With no MVYX.TCP present, the read succeeds and yields the default record.
    EXPECT_EQ(r, DefaultTcpRecord());
    const auto v = View(r);
    // The defaults open all 672 time slots, set flags to 8, set no size limits (-1), set a minimum
    // of one message, and make the first port "mailvyx".
    EXPECT_TRUE(AllBytes(r, 0, 672, 1));
    EXPECT_EQ(v.U16(block::kFlags), 8);
    EXPECT_EQ(v.I32(block::kMaxOutSize), -1);
    EXPECT_EQ(v.I32(block::kMaxInSize), -1);
    EXPECT_EQ(v.I16(block::kMinMessages), 1);
    EXPECT_EQ(v.ShortStr(tcp::Port(1), 16), "mailvyx");
    EXPECT_EQ(tcp::Port(1), 1005u);
    // Port 2's field starts right after the 49 bytes that address 8's counted string takes.
    EXPECT_EQ(tcp::Address(8) + 49, tcp::Port(2));
    // Every byte from offset 1022 to the end of the default record is zero.
    EXPECT_TRUE(AllBytes(r, 1022, kTcpRecordSize - 1022, 0));

    // The update reads the record, hands it to the lambda and writes the whole record back, so the
    // file size is exactly kTcpRecordSize.
    ASSERT_EQ(UpdateTCPIPConfig(
                  [](TcpRecord& t) { common::RecordWriter(t).ShortStr(tcp::Address(1), 48, "10.0.0.1"); }),
              0);
    EXPECT_EQ(fs::file_size(base_ / "MVYX.TCP"), kTcpRecordSize);
    ASSERT_EQ(GetTCPIPConfig(r), 0);
    EXPECT_EQ(View(r).ShortStr(tcp::Address(1), 48), "10.0.0.1");

    const std::string damaged(100, 'x');
    testsupport::WriteFile(base_ / "MVYX.TCP", damaged);
    // A 100-byte file cannot be read as a record: the error is returned, yet the output still
    // holds the default record.
    EXPECT_EQ(GetTCPIPConfig(r), kErrReadTCPIPConfigFile);
    EXPECT_EQ(r, DefaultTcpRecord());
    bool changed = false;
    // Because the read fails, the editor is never called and the damaged file is left byte for
    // byte as it was.
    EXPECT_EQ(UpdateTCPIPConfig([&](TcpRecord&) { changed = true; }), kErrReadTCPIPConfigFile);
    EXPECT_FALSE(changed);
    EXPECT_EQ(testsupport::ReadFile(base_ / "MVYX.TCP"), damaged);
    // A whole record given by its owner replaces it.
    ASSERT_EQ(SaveTCPIPConfig(DefaultTcpRecord()), 0);
    ASSERT_EQ(GetTCPIPConfig(r), 0);
}

TEST_F(CounterpartTest, DefaultRecordsOfANewCounterpart) {
    OpenStandardOffice();
    for (std::uint8_t k = 1; k <= 8; ++k) {
        // Core texts 1 to 8 later reappear as the your record's Phone(k) and Phone2(k) fields.
        wmcore::SetCoreText(k, "tel" + std::to_string(k));
        wmcore::SetCoreText2(k, "pob" + std::to_string(k));
    }
    // The dial-up block of the configuration record differs from the TCP/IP record's.
    common::RecordWriter emi(std::span<std::uint8_t>(GetEMIRecord(), kEmiRecordSize));
    // The configuration's dial-up block opens all slots and sets flags 0x0F, out limit 5000, in
    // limit -1, standard wait 30 and export list EXP00001.
    emi.Fill(kEmiConnectionBlocks, 672, 1);
    emi.U16(kEmiConnectionBlocks + block::kFlags, 0x000F);
    emi.I32(kEmiConnectionBlocks + block::kMaxOutSize, 5000);
    emi.I32(kEmiConnectionBlocks + block::kMaxInSize, -1);
    emi.I16(kEmiConnectionBlocks + block::kWaitStandard, 30);
    emi.ShortStr(kEmiConnectionBlocks + block::kExportList, 8, "EXP00001");

    OfficeConnRecord counterpart, your;
    OfficeRecord office;
    std::uint16_t type = ctDialUpTCPIP;
    // NOVA has no gateway files, so the counterpart record is the empty one and the requested type
    // is kept.
    ASSERT_EQ(GetPostOfficeInfo("NOVA", counterpart, your, office, type), 0);
    EXPECT_EQ(type, ctDialUpTCPIP);
    EXPECT_EQ(counterpart, EmptyCounterpartRecord());
    EXPECT_TRUE(AllBytes(counterpart, conn::kInTimes, 672, 1));
    // The number of zero bytes equals the record size minus 672, so the 672 open time bytes are
    // the only nonzero content.
    EXPECT_EQ(std::count(counterpart.begin(), counterpart.end(), 0),
              static_cast<long>(kOfficeConnRecordSize - 672));

    const auto y = View(your);
    EXPECT_EQ(y.ShortStr(conn::kVersion, 4), "2.00");
    EXPECT_EQ(y.ShortStr(conn::kOfficeName, 8), "POSTA1");
    EXPECT_EQ(y.ShortStr(conn::kFullName, 60, common::CodePage::kCp852), "Testovací pošta");
    EXPECT_EQ(y.U16(conn::kConnectionType), ctDialUpTCPIP);
    EXPECT_EQ(y.ShortStr(conn::Phone(8), 40), "tel8");
    EXPECT_EQ(y.ShortStr(conn::Phone2(1), 40), "pob1");
    EXPECT_EQ(y.U16(conn::kFlags), 0x0008);     // 0x000F and the TCP/IP record's 8
    EXPECT_EQ(y.I32(conn::kMaxOutSize), 5000);  // 5000 against no limit
    EXPECT_EQ(y.I32(conn::kMaxInSize), -1);
    EXPECT_EQ(y.I16(conn::kMinMessages), 0);  // the smaller of 0 and 1
    EXPECT_EQ(y.I16(conn::kWaitStandard), 30);
    EXPECT_EQ(y.ShortStr(conn::PortOf(1), 16), "mailvyx");
    EXPECT_TRUE(AllBytes(your, conn::kInTimes, 672, 1));

    const auto o = View(office);
    // The office record keeps the requested dial-up TCP/IP type.
    EXPECT_EQ(o.U16(office::kConnectionType), ctDialUpTCPIP);
    EXPECT_EQ(o.ShortStr(office::kExportList, 8), "POSTA1");  // combined blocks carry no export list
    type = ctDialUp;
    // With plain dial-up the configuration block's own export list is used, so EXP00001 appears.
    ASSERT_EQ(GetPostOfficeInfo("NOVA", counterpart, your, office, type), 0);
    EXPECT_EQ(View(office).ShortStr(office::kExportList, 8), "EXP00001");

    // A routing office gets no telephone texts, limits or addresses.
    type = ctRetra;
    ASSERT_EQ(GetPostOfficeInfo("NOVA", counterpart, your, office, type), 0);
    EXPECT_EQ(View(your).ShortStr(conn::Phone(1), 40), "");
    EXPECT_EQ(View(your).I32(conn::kMaxOutSize), 0);
    EXPECT_EQ(View(your).ShortStr(conn::PortOf(1), 16), "");
    // Even for a routing office, all time slots stay open.
    EXPECT_TRUE(AllBytes(your, conn::kInTimes, 672, 1));
}

TEST_F(CounterpartTest, SavedRecordsReadBackAndOlderForms) {
    OpenStandardOffice();
    OfficeConnRecord counterpart, your;
    OfficeRecord office;
    std::uint16_t type = ctTCPIP;
    ASSERT_EQ(GetPostOfficeInfo("BETA", counterpart, your, office, type), 0);
    // The full name and address 3 of the your record are edited, and the remark and type of the
    // office record, before saving.
    common::RecordWriter(your).ShortStr(conn::kFullName, 60, "jiné");
    common::RecordWriter(your).ShortStr(conn::Address(3), 48, "beta.cz");
    common::RecordWriter(office).ShortStr(office::kRemark, 255, "poznámka", common::CodePage::kCp852);
    common::RecordWriter(office).U16(office::kConnectionType, ctX25);
    // The save writes the your record to .GOU and the office record to .GID, each exactly one
    // record long.
    ASSERT_EQ(SavePostOfficeInfo("BETA", your, office), 0);
    EXPECT_EQ(fs::file_size(Gate() / "BETA.GOU"), kOfficeConnRecordSize);
    EXPECT_EQ(fs::file_size(Gate() / "BETA.GID"), kOfficeRecordSize);
    type = ctDialUp;
    ASSERT_EQ(GetPostOfficeInfo("BETA", counterpart, your, office, type), 0);
    EXPECT_EQ(type, ctTCPIP);  // the your record's type decides last
    // When read back, the full name comes from the configuration again and not from the saved
    // edit, while address 3 and the remark persist.
    EXPECT_EQ(View(your).ShortStr(conn::kFullName, 60, common::CodePage::kCp852), "Testovací pošta");
    EXPECT_EQ(View(your).ShortStr(conn::kOfficeName, 8), "BETA");
    EXPECT_EQ(View(your).ShortStr(conn::Address(3), 48), "beta.cz");
    EXPECT_EQ(View(office).ShortStr(office::kOfficeName, 8), "BETA");
    EXPECT_EQ(View(office).ShortStr(office::kRemark, 255, common::CodePage::kCp852), "poznámka");

    // The older 1639-byte forms: line kinds 1, further addresses and ports empty.
    std::string gin(1639, '\0');
    // Byte 76 of the old form is what the counterpart record's connection type reads at the end of
    // this test.
    gin[76] = 9;
    // A counted string at 1463 (length 3, then "a.b") becomes address 1 in the widened record.
    gin[1463] = 3;
    std::memcpy(gin.data() + 1464, "a.b", 3);
    gin.replace(1529, 4, "\x07\x00\x00\x00", 4);
    testsupport::WriteFile(Gate() / "BETA.GIN", gin);
    // The 1639-byte form is widened to kOfficeConnRecordSize. The bytes past 1639 are zero, and
    // whatever stood at 1529 every line kind reads as 1.
    auto read = ReadOfficeRecord("BETA.GIN");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), kOfficeConnRecordSize);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(View(*read).U32(conn::LineKind(k)), 1u) << k;
    EXPECT_EQ(View(*read).ShortStr(conn::Address(1), 48), "a.b");
    EXPECT_TRUE(AllBytes(*read, 1639, kOfficeConnRecordSize - 1639, 0));
    for (int k = 2; k <= 8; ++k) {
        EXPECT_EQ(View(*read).ShortStr(conn::Address(k), 48), "");
        EXPECT_EQ(View(*read).ShortStr(conn::PortOf(k), 16), "");
    }
    // An old-form office record filled with 0x55, except for the type 5 in the two bytes at 270.
    // After widening, the line kinds are 1 and addresses 2 to 8 are empty, so the filler does not
    // reach those fields.
    std::string gid(1639, '\x55');
    gid[270] = 5;
    gid[271] = 0;
    testsupport::WriteFile(Gate() / "BETA.GID", gid);
    auto rec = ReadOfficeIdRecord("BETA");
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->size(), kOfficeRecordSize);
    EXPECT_EQ(View(*rec).U16(office::kConnectionType), 5);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(View(*rec).U32(office::LineKind(k)), 1u);
    for (int k = 2; k <= 8; ++k) EXPECT_EQ(View(*rec).ShortStr(office::Address(k), 48), "");
    type = 0;
    // The counterpart record is read from .GIN, so its type is the 9 placed at byte 76.
    ASSERT_EQ(GetPostOfficeInfo("BETA", counterpart, your, office, type), 0);
    EXPECT_EQ(View(counterpart).U16(conn::kConnectionType), 9);
}

TEST_F(CounterpartTest, PasswordsRestrictedUsersAndDeletion) {
    OpenStandardOffice();
    std::string theirs, mine;
    // With no password files, the read succeeds with empty passwords.
    ASSERT_EQ(GetPostOfficePassword("BETA", theirs, mine), 0);
    EXPECT_EQ(theirs, "");
    // Our own password is cut to 8 characters, so naše123456 keeps naše1234.
    ASSERT_EQ(SavePostOfficePassword("BETA", "jejich", "naše123456"), 0);
    ASSERT_EQ(GetPostOfficePassword("BETA", theirs, mine), 0);
    EXPECT_EQ(theirs, "jejich");
    EXPECT_EQ(mine, "naše1234");
    EXPECT_EQ(testsupport::ReadFile(Gate() / "BETA.HEO").find("jejich"), std::string::npos);  // coded
    // A one-byte .HEN makes the read fail with kErrReadGPassword. Their password, which comes from
    // .HEO, is still filled in, and ours is cleared.
    testsupport::WriteFile(Gate() / "BETA.HEN", "x");
    EXPECT_EQ(GetPostOfficePassword("BETA", theirs, mine), kErrReadGPassword);
    EXPECT_EQ(theirs, "jejich");
    EXPECT_EQ(mine, "");

    std::vector<RestrictedUser> users;
    bool def = false;
    // Without a .GUS file the default is allowed, and both users of the standard office are listed
    // as allowed.
    ASSERT_EQ(GetPostOfficeRestrUserList("BETA", users, def), 0);
    EXPECT_TRUE(def);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_TRUE(users[0].allowed && users[1].allowed);
    users[0].allowed = false;  // the supervisor is allowed whatever the table says
    users[1].allowed = false;
    // The saved file holds the default and each user's entry in a fixed 15-byte layout.
    ASSERT_EQ(SavePostOfficeRestrUserList("BETA", users, false), 0);
    EXPECT_EQ(testsupport::ReadFile(Gate() / "BETA.GUS"),
              std::string("\0\0\0\0\0\x01\0\0\0\0\x2B\x1A\0\0\0", 15));
    ASSERT_EQ(GetPostOfficeRestrUserList("BETA", users, def), 0);
    EXPECT_FALSE(def);
    // When read back, the supervisor is allowed despite the false that was saved, while the other
    // user stays refused.
    EXPECT_TRUE(users[0].allowed);
    EXPECT_FALSE(users[1].allowed);

    // BETAX.GOU belongs to another office with a longer name and must survive. BETA.SMM has an
    // extension no other test writes, and it must go as well.
    testsupport::WriteFile(Gate() / "BETAX.GOU", "x");
    testsupport::WriteFile(Gate() / "BETA.SMM", "x");
    // Wildcards and path parts are refused as office names before any file is touched, and the
    // same check guards password reads.
    EXPECT_EQ(DeletePostOffice("*"), kErrInvalidOfficeName);
    EXPECT_EQ(DeletePostOffice("..\\X"), kErrInvalidOfficeName);
    EXPECT_EQ(GetPostOfficePassword("../A", theirs, mine), kErrInvalidOfficeName);
    // A lower-case name deletes BETA's files, and afterwards only BETAX.GOU is left in the gateway
    // directory.
    ASSERT_EQ(DeletePostOffice("beta"), 0);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Gate())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"BETAX.GOU"});
}

TEST_F(CounterpartTest, RenamingTheOffice) {
    OpenStandardOffice();
    OfficeConnRecord counterpart, your;
    OfficeRecord office;
    std::uint16_t type = ctTCPIP;
    ASSERT_EQ(GetPostOfficeInfo("BETA", counterpart, your, office, type), 0);
    ASSERT_EQ(SavePostOfficeInfo("BETA", your, office), 0);  // exports the list "POSTA1"
    // A list file named after the exported list POSTA1.
    testsupport::WriteFile(Gate() / "POSTA1.SEE", "seznam");
    common::RecordWriter emi(std::span<std::uint8_t>(GetEMIRecord(), kEmiRecordSize));
    // The session configuration gets the new office name at 1024 and the new full name at 1337;
    // the rename takes both from there.
    emi.ShortStr(1024, 8, "NOVE");
    emi.ShortStr(1337, 60, "Nová pošta", common::CodePage::kCp852);
    // Afterwards the counterpart that exported POSTA1 shows NOVE and the new full name, and
    // POSTA1.SEE has become NOVE.SEE.
    ASSERT_EQ(RenameOfficeInGatewayFiles("POSTA1"), 0);
    ASSERT_EQ(GetPostOfficeInfo("BETA", counterpart, your, office, type), 0);
    EXPECT_EQ(View(your).ShortStr(conn::kFullName, 60, common::CodePage::kCp852), "Nová pošta");
    EXPECT_EQ(View(office).ShortStr(office::kExportList, 8), "NOVE");
    EXPECT_TRUE(fs::exists(Gate() / "NOVE.SEE"));
    EXPECT_FALSE(fs::exists(Gate() / "POSTA1.SEE"));
}

TEST_F(CounterpartTest, CoreTextsChecksumAndDomains) {
    OpenStandardOffice();
    EXPECT_EQ(CoreChecksum("123456789", 9), 0xFFFFFFFFu ^ 0xCBF43926u);  // CRC-32 without the final inversion
    // Passing a prefix's checksum as the seed continues it: "12345" and then "6789" give the
    // checksum of "123456789".
    const std::uint32_t first = CoreChecksum("12345", 5);
    EXPECT_EQ(CoreChecksum("6789", 4, first), CoreChecksum("123456789", 9));
    EXPECT_TRUE(ReadDomains("novak").empty());
    // User names are stored in upper case, so "novak" is read back as NOVAK.
    ASSERT_TRUE(WriteDomains("novak", {"firma.cz", "příklad.cz"}));
    ASSERT_TRUE(WriteDomains("DVORAK", {"a.cz"}));
    EXPECT_EQ(ReadDomains("NOVAK"), (std::vector<std::string>{"firma.cz", "příklad.cz"}));
    // Writing an empty list removes the user, so ReadAllDomains keeps only DVORAK.
    ASSERT_TRUE(WriteDomains("NOVAK", {}));
    const auto all = ReadAllDomains();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "DVORAK");
    ASSERT_TRUE(SetAliasList("00001A2B", {"jan", "novak"}));
    EXPECT_EQ(GetAliasList("00001A2B"), (std::vector<std::string>{"jan", "novak"}));
    EXPECT_EQ(GetUserInternetAliasList("00001A2B"), (std::vector<std::string>{"jan", "novak"}));
    // The results are 0 for the right password, 3 for a wrong one, and 2 for user 00000077.
    EXPECT_EQ(VerifyUserPassword("TAJNE", (base_ / "POSTA" / "00001A2B").string(), "00001A2B"), 0);
    EXPECT_EQ(VerifyUserPassword("JINE", (base_ / "POSTA" / "00001A2B").string(), "00001A2B"), 3);
    EXPECT_EQ(VerifyUserPassword("JINE", (base_ / "POSTA" / "00000077").string(), "00000077"), 2);
    // Before the user list is written, the result is -1. Afterwards it is 0 for a listed id and 1
    // for an unlisted one, and a 300-byte junk MVYX.USR gives -2.
    EXPECT_EQ(FindUserInUserList(0x1A2B), -1);
    NetUserListWriter writer;
    ASSERT_EQ(writer.Create(GetLaunchDir()), 0);
    ASSERT_EQ(writer.WritePasswordBlock(MakePasswordBlock("NOVAK", "00001A2B")), 0);
    ASSERT_EQ(writer.WritePasswordBlock(MakePasswordBlock("DVORAK", "00000002")), 0);
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_EQ(FindUserInUserList(0x1A2B), 0);
    EXPECT_EQ(FindUserInUserList(2), 0);
    EXPECT_EQ(FindUserInUserList(3), 1);
    testsupport::WriteFile(base_ / "MVYX.USR", std::string(300, 'x'));
    EXPECT_EQ(FindUserInUserList(2), -2);
    wmcore::Network().netWareServers["NW1"] = {};
    // A UNC path on a known NetWare server becomes server/volume:rest. An unknown server or a
    // local directory gives "".
    EXPECT_EQ(GetNetwarePath("\\\\NW1\\SYS\\POSTA\\X"), "NW1/SYS:POSTA\\X");
    EXPECT_EQ(GetNetwarePath("\\\\NT1\\SYS\\POSTA"), "");
    EXPECT_EQ(GetNetwarePath(Dir()), "");
    std::string id;
    EXPECT_EQ(FindLANUser("NOVAK", id), 0);
    EXPECT_EQ(id, "00001A2B");
}

}  // namespace
