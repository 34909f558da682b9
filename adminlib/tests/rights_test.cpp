/*
 * Checks mail rights for users and post boxes, the post-box rights file and office access, each
 * against a standard office opened by the fixture. User rights sit in the office configuration,
 * with MVYX.EMI and MVYX.EMY both carrying the table. Post-box rights have their own file of
 * scrambled fixed-size entries. A user look-up falls back to the office default, but the user list
 * fill does so only while the table is empty. Office access comes from the office's .GOU
 * connection type and the caller's option bits, and the office's .GUS table can overrule that; the
 * fixture writes both kinds of file directly into Gate().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "admin_office.h"
#include "adminlib/admin_helpers.h"
#include "adminlib/core_binding.h"
#include "adminlib/mail_rights.h"
#include "adminlib/office_files.h"
#include "adminlib/office_lists.h"
#include "common/atomic_file.h"

namespace {

using namespace adminlib;
using admintest::AdminOfficeTest;
namespace fs = std::filesystem;

// Fixture helpers that put an office's connection record and its user table straight into Gate(),
// so tests can set up offices without the library's own writers.
class RightsTest : public AdminOfficeTest {
  protected:
    // "<name>.GOU" or ".GIN" with a connection type (and a full name).
    void WriteConnRecord(const std::string& name, const char* ext, std::uint16_t type,
                         const std::string& full = "") {
        // Only the connection type and the full name (width 60, CP852) are set; every other field
        // stays as EmptyOfficeConnRecord leaves it.
        OfficeConnRecord r = EmptyOfficeConnRecord();
        common::RecordWriter(r).U16(conn::kConnectionType, type);
        common::RecordWriter(r).ShortStr(conn::kFullName, 60, full, common::CodePage::kCp852);
        testsupport::WriteFile(Gate() / (name + ext), std::string(r.begin(), r.end()));
    }
    void WriteGus(const std::string& name,
                  const std::vector<std::pair<std::uint32_t, std::uint8_t>>& entries) {
        // Five bytes per entry: the 32-bit user number copied in the machine's byte order, then
        // one flag byte. For example, entry i = 1 of {0x1A2B, 1} fills bytes 5..8 with the number
        // and byte 9 with 1. An empty list writes an empty file.
        std::string bytes(entries.size() * 5, '\0');
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::uint32_t n = entries[i].first;
            std::memcpy(bytes.data() + i * 5, &n, 4);
            bytes[i * 5 + 4] = static_cast<char>(entries[i].second);
        }
        testsupport::WriteFile(Gate() / (name + ".GUS"), bytes);
    }
};

TEST_F(RightsTest, DefaultRightsAgainstTheTable) {
    OpenStandardOffice();  // default rights 0x0006
    std::uint16_t rights = 0;
    // No rights table exists yet, so an ordinary user gets the office default.
    ASSERT_EQ(LookUpUserMailRights("00001A2B", rights), 0);
    EXPECT_EQ(rights, 0x0006);
    // User 00000001, the supervisor in the access tests, gets 1 rather than the default.
    ASSERT_EQ(LookUpUserMailRights("00000001", rights), 0);
    EXPECT_EQ(rights, 1);
    // Every entry starts at 9 so the assertions prove the fill overwrote it.
    RightsList list{{"00000001", 9}, {"00001A2B", 9}, {"00000005", 9}};
    ASSERT_EQ(FillUserListMailRights(list), 0);
    EXPECT_EQ(list[1].rights, 0x0006);  // empty table: everybody the default

    // Rights 0 for a user without an entry write nothing.
    const std::string before = testsupport::ReadFile(base_ / "MVYX.EMI");
    ASSERT_EQ(StoreUserMailRights("00000005", 0), 0);
    EXPECT_EQ(testsupport::ReadFile(base_ / "MVYX.EMI"), before);

    // A non-zero value does create the table, and with it the difference below between look-up and
    // list fill.
    ASSERT_EQ(StoreUserMailRights("00000005", 0x0040), 0);
    ASSERT_EQ(LookUpUserMailRights("00000005", rights), 0);
    EXPECT_EQ(rights, 0x0040);
    // The look-up still gives the default to a user without an entry; the list gives 0.
    ASSERT_EQ(LookUpUserMailRights("00001A2B", rights), 0);
    EXPECT_EQ(rights, 0x0006);
    ASSERT_EQ(FillUserListMailRights(list), 0);
    // After the one store, entry 0 is the supervisor with 1, entry 1 has no table entry and gets
    // 0, and entry 2 gets the stored 0x0040.
    EXPECT_EQ(list[0].rights, 1);
    EXPECT_EQ(list[1].rights, 0);
    EXPECT_EQ(list[2].rights, 0x0040);
    // Both copies carry the table.
    Bytes rec, table;
    ASSERT_TRUE(ReadEMIConfigurationCore(Dir(), rec, table));
    // One stored user leaves a 6-byte table.
    EXPECT_EQ(table.size(), 6u);
    // With MVYX.EMI gone, the reader must find the same table in MVYX.EMY.
    fs::remove(base_ / "MVYX.EMI");
    ASSERT_TRUE(ReadEMIConfigurationCore(Dir(), rec, table));  // MVYX.EMY
    EXPECT_EQ(table.size(), 6u);
}

// Stores 2500 entries at once and checks that entries near the end are kept, for users and for
// post boxes.
TEST_F(RightsTest, TablesHoldEveryUser) {
    OpenStandardOffice();
    RightsList list;
    for (std::uint32_t i = 0; i < 2500; ++i)
        list.push_back({IntToHex8(0x100 + i), static_cast<std::uint16_t>(i)});
    ASSERT_EQ(StoreUserListMailRights(list), 0);
    std::uint16_t rights = 0;
    ASSERT_EQ(LookUpUserMailRights(IntToHex8(0x100 + 2400), rights), 0);
    EXPECT_EQ(rights, 2400);
    RightsList boxes;
    for (std::uint32_t i = 0; i < 2500; ++i)
        boxes.push_back({"S" + IntToHex8(i + 1).substr(1), static_cast<std::uint16_t>(i)});
    ASSERT_EQ(StorePostBoxListRights(boxes), 0);
    // The size shows that all 2500 entries follow the header and none were dropped.
    EXPECT_EQ(fs::file_size(base_ / kPostBoxRightsFile), kPscHeaderSize + 2500 * kPscEntrySize);
    ASSERT_EQ(LookUpPostBoxMailRights("S00009C4", rights), 0);  // box 2500
    EXPECT_EQ(rights, 2499);
}

TEST_F(RightsTest, PostBoxRightsFile) {
    OpenStandardOffice();  // default post-box rights 0x0002
    std::uint16_t rights = 0;
    ASSERT_EQ(LookUpPostBoxMailRights("S0000007", rights), 0);  // no file
    EXPECT_EQ(rights, 0x0002);
    // Rights 0 for a post box without an entry are appended.
    ASSERT_EQ(StorePostBoxMailRights("S0000007", 0), 0);
    ASSERT_EQ(StorePostBoxMailRights("S0000008", 0x0300), 0);
    auto bytes = testsupport::ReadFile(base_ / kPostBoxRightsFile);
    // A 7-byte header plus two 6-byte entries: both stores appended, including the one with rights
    // 0.
    ASSERT_EQ(bytes.size(), 7u + 12u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x04"
                                              "2.00\x02\x00",
                                              7));
    // Entries are scrambled in the file.
    std::uint8_t e[6];
    // Offset 13 = 7 + 6 is the second entry, the one for S0000008.
    std::memcpy(e, bytes.data() + 13, 6);
    EXPECT_NE(std::memcmp(e, "\x08\x00\x00\x00\x00\x03", 6), 0);
    // Unscrambling in place and scrambling again gives back the stored bytes exactly, so the two
    // functions are inverses.
    UnscramblePscEntry(e);
    EXPECT_EQ(std::memcmp(e, "\x08\x00\x00\x00\x00\x03", 6), 0);
    ScramblePscEntry(e);
    EXPECT_EQ(std::memcmp(e, bytes.data() + 13, 6), 0);
    RightsList list{{"S0000007", 9}, {"S0000008", 9}, {"S0000009", 9}};
    // The stored 0 for S0000007 reads as 0, while S0000009, which has no entry, gets the post-box
    // default rather than 0, unlike the user list fill.
    ASSERT_EQ(FillPostBoxListRights(list), 0);
    EXPECT_EQ(list[0].rights, 0);
    EXPECT_EQ(list[1].rights, 0x0300);
    EXPECT_EQ(list[2].rights, 0x0002);

    // A file one byte too long is damaged: 612, the defaults, and nothing stored over it.
    testsupport::WriteFile(base_ / kPostBoxRightsFile, bytes + "x");
    EXPECT_EQ(LookUpPostBoxMailRights("S0000008", rights), kErrReadPostBoxRights);
    EXPECT_EQ(rights, 0x0002);
    EXPECT_EQ(FillPostBoxListRights(list), kErrReadPostBoxRights);
    EXPECT_EQ(list[1].rights, 0x0002);
    EXPECT_EQ(StorePostBoxMailRights("S0000008", 1), kErrReadPostBoxRights);
    // A file of header length whose header bytes differ from those written above is rejected as
    // well.
    testsupport::WriteFile(base_ / kPostBoxRightsFile,
                           "\x04"
                           "1.00" +
                               std::string(2, '\0'));
    EXPECT_EQ(LookUpPostBoxMailRights("S0000008", rights), kErrReadPostBoxRights);
}

TEST_F(RightsTest, UserMayUseOfficeMatrix) {
    OpenStandardOffice();
    // Offices T0 to T10 each get a .GOU whose connection type equals their number.
    for (int type = 0; type <= 10; ++type)
        WriteConnRecord("T" + std::to_string(type), ".GOU", static_cast<std::uint16_t>(type));
    // Connection type -> the option bits that admit the user (none: never).
    const std::vector<std::pair<int, std::vector<std::uint16_t>>> cases = {
        {0, {4}},    {1, {8}}, {2, {64}},   {3, {64}}, {4, {0, 4, 8, 64}}, {5, {4, 8}}, {6, {8}},
        {7, {4, 8}}, {8, {8}}, {9, {4, 8}}, {10, {}}};
    for (const auto& [type, admitted] : cases) {
        // Each option-bit value is tried alone and is expected to pass only if it is in the type's
        // list. For example, type 5 admits 4 and 8 but not 0 or 64, and type 10 admits none.
        for (std::uint16_t bits : {0, 4, 8, 64}) {
            const bool expected = std::find(admitted.begin(), admitted.end(), bits) != admitted.end();
            EXPECT_EQ(UserMayUseOffice("T" + std::to_string(type), "00001A2B", bits), expected)
                << type << "/" << bits;
        }
        // Option bit 1 and the supervisor are always admitted.
        EXPECT_TRUE(UserMayUseOffice("T" + std::to_string(type), "00001A2B", 1));
        EXPECT_TRUE(UserMayUseOffice("T" + std::to_string(type), "00000001", 0));
    }
    EXPECT_FALSE(UserMayUseOffice("NIKDO", "00001A2B", 0xFE));  // no .GOU
    // The office's table: the user's own entry, else the first entry's default.
    WriteGus("T4", {{0, 0}, {0x1A2B, 1}, {0x5, 0}});
    EXPECT_TRUE(UserMayUseOffice("T4", "00001A2B", 0));
    EXPECT_FALSE(UserMayUseOffice("T4", "00000005", 0));
    EXPECT_FALSE(UserMayUseOffice("T4", "00000006", 0));
    // The same user 6 is now admitted, because the first entry carries 1.
    WriteGus("T4", {{1, 0}, {0x5, 0}});
    EXPECT_TRUE(UserMayUseOffice("T4", "00000006", 0));
}

// Lists the offices found in the gate directory, filters them by connection mask, then reads and
// writes one user's access through a .GUS table.
TEST_F(RightsTest, OfficeListsAndUserAccess) {
    OpenStandardOffice();
    WriteConnRecord("ALFA", ".GOU", 6);
    WriteConnRecord("ALFA", ".GIN", 0, "Alfa s.r.o.");
    WriteConnRecord("BETA", ".GIN", 2);
    WriteConnRecord("RMVYX", ".GOU", 4);
    // GAMA has no connection record, only .GID and .SMM files; DIR.GOU is a directory, not a
    // record file.
    testsupport::WriteFile(Gate() / "GAMA.GID", std::string(1685, '\0'));
    testsupport::WriteFile(Gate() / "GAMA.SMM", "x");
    fs::create_directories(Gate() / "DIR.GOU");
    std::vector<std::string> status;
    // The lambda captures the local vector by reference, so the callback is cleared right after
    // the listing.
    SetStatusCallback([&](std::string_view t) { status.emplace_back(t); });
    SmallPOList list;
    ASSERT_EQ(GetADMPOList(list), 0);
    SetStatusCallback(nullptr);
    // Three offices: neither the DIR.GOU directory nor RMVYX shows up.
    ASSERT_EQ(list.size(), 3u);
    // Head first: the last office found is first.
    EXPECT_EQ(list[0].name, "GAMA");
    EXPECT_EQ(list[0].flags, kHasGID | kHasAddressList);
    // GAMA has neither .GOU nor .GIN, so no connection type is known.
    EXPECT_EQ(list[0].connectionType, kNoConnectionType);
    EXPECT_EQ(list[1].name, "BETA");
    EXPECT_EQ(list[1].flags, kHasGIN);
    EXPECT_EQ(list[1].connectionType, 2);
    EXPECT_EQ(list[2].name, "ALFA");
    EXPECT_EQ(list[2].flags, kHasGOU | kHasGIN);
    EXPECT_EQ(list[2].fullName, "Alfa s.r.o.");
    // ALFA's type 6 matches its .GOU, while its .GIN says 0.
    EXPECT_EQ(list[2].connectionType, 6);
    // One status text for each office found as the count rises, then one more after the search.
    EXPECT_EQ(status, (std::vector<std::string>{"Nalezen 1 úřad...", "Nalezeny 2 úřady...",
                                                "Nalezeny 3 úřady...", "Určuji způsoby spojení..."}));

    // A connection mask keeps the offices of matching kinds (ALFA through its own record's kind).
    ASSERT_EQ(DoGetADMPOList(list, Spoj2XSpoj(6)), 0);
    // The type-6 mask keeps only ALFA: BETA is type 2 and GAMA has no type.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "ALFA");

    // The user's offices, and storing a change in the office's table.
    ASSERT_EQ(DoGetUserPOList(list, 8 | 64, "00001A2B"), 0);
    ASSERT_EQ(list.size(), 3u);
    // Only ALFA has a .GOU, so only it is admitted (flags 1); an office without one refuses, as
    // the NIKDO check shows.
    for (const auto& po : list) EXPECT_EQ(po.flags == 1, po.name == "ALFA") << po.name;
    // Marks ALFA alone as changed before the list is stored.
    for (auto& po : list) po.changed = po.name == "ALFA";
    list[2].flags = 0;  // ALFA: refused from now on
    ASSERT_EQ(DoSetUserPOList(list, 0, "00001A2B"), 0);
    // Ten bytes are two 5-byte entries in WriteGus's layout: a first, default entry, then user
    // 1A2B with flag 0.
    EXPECT_EQ(testsupport::ReadFile(Gate() / "ALFA.GUS"),
              std::string("\x01\x00\x00\x00\x00\x2B\x1A\x00\x00\x00", 10));
    // The table outweighs the connection type: type 6 admits bit 8, yet 1A2B is now refused, while
    // user 5, with no entry, gets the first entry's admitting default.
    EXPECT_FALSE(UserMayUseOffice("ALFA", "00001A2B", 8));
    EXPECT_TRUE(UserMayUseOffice("ALFA", "00000005", 8));
    // A type past 10 gives an empty mask.
    EXPECT_EQ(Spoj2XSpoj(11), 0);
}

}  // namespace
