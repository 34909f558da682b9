/*
 * Checks the office's list files in a post office that OpenOfficeTest creates and opens for the
 * supervisor under base before each test. The admin writer writes the network user list, and the
 * store's record reader reads it back. Export lists are written by name and title, and the shared
 * list-header reader is checked against them. A database-system list gets a header made up from
 * its own fields. The office clock is formatted as a file date. The clock test swaps in a fake
 * clock and restores the real one right after the one call that needs it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "adminlib/export_lists.h"
#include "adminlib/net_user_list.h"
#include "common/clock.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "store/binding.h"
#include "store/list_header.h"
#include "store/record_file.h"
#include "store/testsupport/office_fixture.h"
#include "open_office.h"

namespace {

using storetest::OfficeFixture;
using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;
namespace fs = std::filesystem;

using ListsTest = storetest::OpenOfficeTest;

TEST_F(ListsTest, NetUserListWrittenScrambledAndReadBack) {
    WriteFile(base / "MVYX.USR", "old list");
    adminlib::NetUserListWriter writer;
    // Create moves the existing MVYX.USR aside to MVYX.USZ before writing, so the old list
    // survives until Close.
    ASSERT_EQ(writer.Create(""), 0);
    EXPECT_EQ(ReadFile(base / "MVYX.USZ"), "old list");
    ASSERT_EQ(writer.WritePasswordBlock(adminlib::MakePasswordBlock("SUPERVISOR", "00000001")), 0);
    ASSERT_EQ(writer.WritePasswordBlock(adminlib::MakePasswordBlock("NOVAK", "00001A2B")), 0);
    ASSERT_EQ(writer.Close(), 0);
    // A successful Close deletes the aside copy.
    EXPECT_FALSE(fs::exists(base / "MVYX.USZ"));
    const std::string bytes = ReadFile(base / "MVYX.USR");
    // Two password blocks of 256 bytes each give 512 bytes, and there is nothing around them.
    ASSERT_EQ(bytes.size(), 512u);
    // The user name must not appear in the file's bytes, so the blocks are stored scrambled and
    // ReadNETUserRecord unscrambles them.
    EXPECT_EQ(bytes.find("NOVAK"), std::string::npos);

    store::RecordFile f;
    ASSERT_EQ(store::OpenNETUserList(f), 0);
    std::uint8_t rec[256];
    ASSERT_EQ(store::ReadNETUserRecord(rec, f), 0);
    // The name field starts at offset 0 with room for 48 characters; the user id starts at 49 and
    // has 8.
    EXPECT_EQ(common::RecordView(std::span<const std::uint8_t>(rec, 256)).ShortStr(0, 48), "SUPERVISOR");
    ASSERT_EQ(store::ReadNETUserRecord(rec, f), 0);
    EXPECT_EQ(common::RecordView(std::span<const std::uint8_t>(rec, 256)).ShortStr(49, 8), "00001A2B");
    // After the last record, the read returns -1.
    EXPECT_EQ(store::ReadNETUserRecord(rec, f), -1);
    store::WinCloseFile(f);

    // A list left aside by an unfinished save stops the next one, and nothing is lost.
    WriteFile(base / "MVYX.USZ", "left over");
    adminlib::NetUserListWriter second;
    // Create refuses with -1 while an aside copy exists, and it leaves both the aside copy and the
    // current list untouched.
    EXPECT_EQ(second.Create(""), -1);
    EXPECT_EQ(ReadFile(base / "MVYX.USZ"), "left over");
    EXPECT_EQ(ReadFile(base / "MVYX.USR"), bytes);
    fs::remove(base / "MVYX.USR");
    store::RecordFile none;
    // With no list file, opening returns -1.
    EXPECT_EQ(store::OpenNETUserList(none), -1);
}

TEST_F(ListsTest, ExportListsAndTheirHeader) {
    const std::vector<adminlib::ExportEntry> entries = {{"Jan Novák", "00001A2B", "novak"}, {"Eva", "00000002", "eva"}};
    ASSERT_EQ(adminlib::WriteExportListFile("PRAHA", "Pro Prahu", entries), 0);
    const std::string bytes = ReadFile(base / "GATE" / "PRAHA.SEE");
    // A 122-byte header plus 72 bytes per entry: with two entries that is 122 + 144 = 266.
    ASSERT_EQ(bytes.size(), 122u + 2 * 72);
    EXPECT_EQ(bytes[122 + 71], 'E');
    std::string title;
    std::vector<adminlib::ExportEntry> back;
    ASSERT_EQ(adminlib::ReadExportList("PRAHA", title, back), 0);
    EXPECT_EQ(title, "Pro Prahu");
    EXPECT_EQ(back, entries);

    bool db = true;
    store::ListHeaderBytes h{};
    // db is preset to true so the check shows that the reader clears it for an ordinary list.
    ASSERT_TRUE(store::ReadListFileHeader((base / "GATE" / "PRAHA.SEE").string(), db, h));
    EXPECT_FALSE(db);
    // The header must match what MakeListHeader builds from 1, the title and the entry count 2.
    EXPECT_EQ(h, store::MakeListHeader(1, "Pro Prahu", 2));

    // Damaged files.
    WriteFile(base / "GATE" / "X.SEE", bytes.substr(0, 122 + 72));  // count 2, one record
    // The header counts two entries but only one is present, so the read returns 12.
    EXPECT_EQ(adminlib::ReadExportList("X", title, back), 12);
    WriteFile(base / "GATE" / "X.SEE", bytes.substr(0, 100));
    // The file is shorter than the 122-byte header, so the read returns 13.
    EXPECT_EQ(adminlib::ReadExportList("X", title, back), 13);
    std::string wrongKind = bytes;
    // A first byte of 2 makes the read refuse the file with 11.
    wrongKind[0] = 2;
    WriteFile(base / "GATE" / "X.SEE", wrongKind);
    EXPECT_EQ(adminlib::ReadExportList("X", title, back), 11);
    std::string empty = bytes.substr(0, 122) + "trailing";
    // Bytes 120 and 121 hold the entry count. With the count zeroed, the trailing bytes are
    // ignored and no entries come back.
    empty[120] = 0;
    empty[121] = 0;
    WriteFile(base / "GATE" / "X.SEE", empty);
    EXPECT_EQ(adminlib::ReadExportList("X", title, back), 0);
    EXPECT_TRUE(back.empty());
    // A missing export list is not an error.
    EXPECT_EQ(adminlib::ReadExportList("NONE", title, back), 0);
}

TEST_F(ListsTest, DatabaseSystemListsGetAMadeUpHeader) {
    // The file starts with a length-prefixed signature string, and a 32-bit count follows it.
    std::string file = std::string(1, '\x15') + "1.00Korvane DB-System";
    file += std::string("\x05\x00\x01\x00", 4);  // count 0x00010005: its low 16 bits
    WriteFile(base / "OWN.SEZ", file + "records");
    bool db = false;
    store::ListHeaderBytes h{};
    // db is preset to false so the check shows that the reader sets it for this kind of file.
    ASSERT_TRUE(store::ReadListFileHeader((base / "OWN.SEZ").string(), db, h));
    EXPECT_TRUE(db);
    const common::RecordView v(h);
    // The made-up header has kind byte 3, the version text at offset 1, and the count at 120 cut
    // to 16 bits: 0x00010005 gives 5.
    EXPECT_EQ(v.U8(0), 3);
    EXPECT_EQ(v.ShortStr(1, 4), "1.00");
    EXPECT_EQ(v.U16(120), 5);
    WriteFile(base / "SHORT.SEZ", std::string(50, 'x'));
    // A 50-byte file is too short to classify, so the read fails.
    EXPECT_FALSE(store::ReadListFileHeader((base / "SHORT.SEZ").string(), db, h));
}

TEST_F(ListsTest, PostOfficeTime) {
    common::SetClock(std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 12, 4, 30, 20})));
    const auto t = store::GetPostOfficeTime();
    // The fake clock is removed right after the one call, so no later test sees it.
    common::SetClock(nullptr);
    // Day, month and two-digit year, then hours and minutes; the clock's seconds are dropped.
    EXPECT_EQ(store::FileDateToStr(t), "12.12.26 04:30");
}

}  // namespace
