/*
 * Tests the office configuration MVYX.EMI and its companion files. The tests cover record offsets,
 * how the file is classified by its 16-byte header, and reading the MVYX.E3I block with a
 * fall-back to the copy MVYX.E3Y. They also cover saving: the backups rotate, the second copy
 * MVYX.EMY is written, the stored form changes some fields, and the rights entries read from the
 * old file are carried along. A save whose writes are refused or throw must leave both the files
 * and the in-memory record as they were. OfficeFixture creates, opens and resets the office for
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "common/atomic_file.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/session.h"
#include "store/emi_record.h"
#include "store/io_state.h"
#include "store/office_config.h"
#include "store/record_file.h"
#include "store/testsupport/office_fixture.h"

namespace {

using storetest::OfficeFixture;
using storetest::OfficeOptions;
using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Resets the fixture before and after each test, so an office opened in one test is never seen by
// the next.
class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override { OfficeFixture::Reset(); }
    void TearDown() override { OfficeFixture::Reset(); }
    TempRoot root;
    fs::path base = root / "office";
};

TEST(EmiRecord, OffsetsOfTheRecord) {
    // The record is 13887 bytes long. It holds eight connection blocks, then eight phone numbers
    // of 33 bytes each, then the extensions. The supervisor id's 4 bytes and 7 more bytes end the
    // record.
    EXPECT_EQ(store::kEmiRecordSize, 13887u);
    EXPECT_EQ(store::emi::kConnectionBlocks + 8 * store::emi::kConnectionBlockSize, store::emi::kPhoneNumbers);
    EXPECT_EQ(store::emi::kPhoneNumbers + 8 * 33, store::emi::kPhoneExtensions);
    EXPECT_EQ(store::emi::kOwnX400Address + 2821, 13048u);
    EXPECT_EQ(store::emi::kSupervisorId + 4 + 7, store::kEmiRecordSize);
    // In the file, the rights entries start after the 16-byte header, the record and a 2-byte
    // count: 16 + 13887 + 2 = 13905.
    EXPECT_EQ(wmcore::kEmiEntriesOffset, 16u + 13887u + 2u);
}

// The header is the file name, a space or a length byte, a version and a three-character type.
// Kind 1 means there is no file or the name or version is wrong, kind 2 means the header is short
// or cannot be read, and kind 8 means an unknown type. A 1.00 header is classified as 0 even
// though it has only 13 bytes.
TEST_F(OfficeTest, KindCheckTable) {
    const struct {
        std::string header;
        int kind;
    } cases[] = {
        {"MVYX.EMI 1.00", 0},
        {"MVYX.EMI 2.00NET", 3},
        {"\x0FMVYX.EMI2.00LAN", 4},
        {"MVYX.EMI 2.00SM ", 5},
        {"MVYX.EMI 2.00SMx", 8},
        {"MVYX.EMI 2.00RM ", 6},
        {"MVYX.EMI 2.00RMV", 7},
        {"MVYX.EMI 2.00XYZ", 8},
        {"MVYX.EMI 3.00LAN", 1},
        {"MVYX.EMX 2.00LAN", 1},
        {"MVYX.EMI 2.0", 2},  // 12 bytes
        {"MVYX.EMI 2.00SM", 2},
        {"MVYX", 2},
    };
    for (const auto& c : cases) {
        fs::remove_all(base);
        // Zero padding is added only behind full 16-byte headers, so a short header stays short in
        // the file.
        WriteFile(base / "MVYX.EMI", c.header + std::string(20, '\0').substr(0, c.header.size() >= 16 ? 20 : 0));
        EXPECT_EQ(store::ReadEMIKind(base.string()), c.kind) << c.header;
    }
    fs::remove_all(base);
    fs::create_directories(base);
    // An empty folder gives kind 1, the same as a wrong header.
    EXPECT_EQ(store::ReadEMIKind(base.string()), 1);
    // Only the second copy: classified from it; a path with its backslash works the same.
    WriteFile(base / "MVYX.EMY", "MVYX.EMI 2.00RMV");
    EXPECT_EQ(store::ReadEMIKind(base.string() + "\\"), 7);
    // A file held exclusively by someone else cannot be opened.
    store::RecordFile holder((base / "MVYX.EMY").string());
    store::SetDefaultOpenMode(store::kOpenReadWriteExclusive);
    store::WinReset(holder, 1);
    ASSERT_EQ(store::TakeIOResult(), 0);
    // Holding the only copy exclusively makes it unreadable, so the kind is 2.
    EXPECT_EQ(store::ReadEMIKind(base.string()), 2);
}

TEST_F(OfficeTest, CompanionFileErrors) {
    ASSERT_EQ(OfficeFixture::Create(base), 0);
    ASSERT_EQ(OfficeFixture::Open(base), 0);
    std::vector<std::uint8_t> block;
    // An opened office without MVYX.E3I gives 405.
    EXPECT_EQ(store::ReadE3IFile(block), 405);
    OfficeFixture::WriteE3I(base, "MVYX.EMX3.00LAN");
    ASSERT_EQ(store::ReadE3IFile(block), 0);
    ASSERT_EQ(block.size(), 256u);
    // The block is 256 bytes, and its last byte holds what the fixture wrote there, 255.
    EXPECT_EQ(block[255], 255);
    // A failure of both files gives the code of the second (MVYX.E3Y); a missing second gives 405.
    OfficeFixture::WriteE3I(base, "MVYX.EMX3.00SM ");
    EXPECT_EQ(store::ReadE3IFile(block), 405);
    // On failure the output block is emptied.
    EXPECT_TRUE(block.empty());
    OfficeFixture::WriteE3I(base, "MVYX.EMX3.00SM ", "MVYX.E3Y");
    // The fall-back copy with the same wrong type gives 408.
    EXPECT_EQ(store::ReadE3IFile(block), 408);
    WriteFile(base / "MVYX.E3Y", std::string(12, 'x'));
    // A copy too short for its header gives 407.
    EXPECT_EQ(store::ReadE3IFile(block), 407);
    // Header whole, block short.
    WriteFile(base / "MVYX.E3Y", std::string("\x0FMVYX.EMX3.00LAN", 16) + std::string(4 + 100, '\0'));
    EXPECT_EQ(store::ReadE3IFile(block), 407);
    // A damaged first file falls back to MVYX.E3Y.
    OfficeFixture::WriteE3I(base, "MVYX.EMX3.00LAN", "MVYX.E3Y");
    // The main file is still of the wrong type, and the good copy is used.
    EXPECT_EQ(store::ReadE3IFile(block), 0);
    // Neither can be opened: the second attempt's code.
    store::RecordFile a((base / "MVYX.E3I").string()), b((base / "MVYX.E3Y").string());
    store::SetDefaultOpenMode(store::kOpenReadWriteExclusive);
    store::WinReset(a, 1);
    store::WinReset(b, 1);
    ASSERT_EQ(store::TakeIOResult(), 0);
    // Both files are held exclusively, so the result is the code of the attempt on the copy, 406.
    EXPECT_EQ(store::ReadE3IFile(block), 406);
}

std::string Bytes(const fs::path& p) { return ReadFile(p); }

TEST_F(OfficeTest, SaveRotatesBackupsAndWritesTheStoredForm) {
    OfficeOptions options;
    options.messageCodingType = 2;
    ASSERT_EQ(OfficeFixture::Create(base, options), 0);
    ASSERT_TRUE(OfficeFixture::SetRights(base, {{0x1A2B, 0x0006}}));
    for (int n = 1; n <= 4; ++n) WriteFile(base / ("MVYX.EM" + std::to_string(n)), "backup " + std::to_string(n));
    const std::string oldMain = Bytes(base / "MVYX.EMI");

    auto record = OfficeFixture::NewRecord(base, options);
    common::RecordWriter(record).ShortStr(store::emi::kOfficeFullName, 60, "Nové jméno");
    const auto before = record;
    ASSERT_EQ(OfficeFixture::Open(base), 0);
    // The fourth argument is empty, so the save goes to the office that is already open.
    ASSERT_EQ(store::DoSaveEMIConfiguration(record, false, false, ""), 0);
    // Saving leaves the caller's record unchanged; the stored form is made on a separate copy.
    EXPECT_EQ(record, before);

    EXPECT_EQ(Bytes(base / "MVYX.EM5"), "backup 4");
    EXPECT_EQ(Bytes(base / "MVYX.EM2"), "backup 1");
    // The backups shift one place (EM4 to EM5, EM1 to EM2), and the old main file becomes EM1.
    EXPECT_EQ(Bytes(base / "MVYX.EM1"), oldMain);
    const std::string main = Bytes(base / "MVYX.EMI");
    EXPECT_EQ(Bytes(base / "MVYX.EMY"), main);
    // One rights entry of 6 bytes follows the record: 13905 + 6.
    ASSERT_EQ(main.size(), wmcore::kEmiEntriesOffset + 6);
    EXPECT_EQ(main.substr(0, 16), std::string("MVYX.EMI 2.00LAN"));
    const common::RecordView file(common::AsBytes(main));
    // Stored form: coding string through the XOR table, coding type one lower, version marker.
    EXPECT_EQ(file.U8(16 + 1033), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(file.U8(16 + 1034 + i), static_cast<std::uint8_t>("KOD12345"[i] ^ wmcore::kCodingStringXor[i]));
    // Coding type 2 is stored as 1.
    EXPECT_EQ(file.U16(16 + 10225), 1);
    // The version marker is written as 8756, whatever the record held.
    EXPECT_EQ(file.U16(16 + 13863), 8756);
    EXPECT_EQ(file.ShortStr(16 + 1337, 60), "Nové jméno");
    // The rights entries read from the old file are written back behind the record.
    EXPECT_EQ(file.U16(wmcore::kEmiCountOffset), 1);
    EXPECT_EQ(file.U32(wmcore::kEmiEntriesOffset), 0x1A2Bu);
    // Loading gives the record back as it is in memory.
    ASSERT_EQ(OfficeFixture::Open(base), 0);
    const auto session = store::SessionRecord();
    // Opening the office again gives back the unchanged in-memory record.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), session.begin()));
}

TEST_F(OfficeTest, TakeStoredCopiesTheStoredRecordAndSessionRights) {
    OfficeOptions options;
    options.defaultRights = store::pvEditPublicLists;
    ASSERT_EQ(OfficeFixture::Create(base, options), 0);
    ASSERT_TRUE(OfficeFixture::SetRights(base, {{0x1A2B, store::pvHiPriority | store::pvFaxCommunication}}));
    auto record = OfficeFixture::NewRecord(base, options);
    common::RecordWriter(record).ShortStr(store::emi::kOfficeName, 8, "JINA");
    // The third argument set to true copies the stored record back into the caller's record. The
    // office is not open, so the folder is given.
    ASSERT_EQ(store::DoSaveEMIConfiguration(record, false, true, base.string()), 0);
    // The name change is replaced by the stored name.
    EXPECT_EQ(common::RecordView(record).ShortStr(store::emi::kOfficeName, 8), "POSTA1");

    ASSERT_EQ(OfficeFixture::Open(base, 0x1A2B, "NOVAK"), 0);
    // A user with a rights entry gets that entry's rights.
    EXPECT_EQ(store::SessionRights(), store::pvHiPriority | store::pvFaxCommunication);
    ASSERT_EQ(OfficeFixture::Open(base, 0x2000, "JINY"), 0);
    // A user without an entry gets the office's default rights.
    EXPECT_EQ(store::SessionRights(), store::pvEditPublicLists);
    ASSERT_EQ(OfficeFixture::Open(base, 1), 0);
    // Id 1 gets the administrator's rights and is treated as the supervisor.
    EXPECT_EQ(store::SessionRights(), store::pvMailAdministrator);
    EXPECT_TRUE(wmcore::wmIsSupervisor());
}

TEST_F(OfficeTest, ARefusedOrThrowingSaveChangesNothing) {
    ASSERT_EQ(OfficeFixture::Create(base), 0);
    for (int n = 1; n <= 5; ++n) WriteFile(base / ("MVYX.EM" + std::to_string(n)), "backup " + std::to_string(n));
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(base))
        if (e.is_regular_file()) files[e.path().filename()] = Bytes(e.path());

    auto record = OfficeFixture::NewRecord(base, {});
    common::RecordWriter(record).ShortStr(store::emi::kOfficeName, 8, "ZMENA");
    common::RecordWriter(record).U16(store::emi::kVersionMarker, 1);
    const auto before = record;

    // The folder refuses every configuration write.
    wmcore::SetConfigWriteHook([](const fs::path&) { return false; });
    // Every write refused: the save returns kErrSaveEmi and the record is unchanged.
    EXPECT_EQ(store::DoSaveEMIConfiguration(record, false, true, base.string()), store::kErrSaveEmi);
    EXPECT_EQ(record, before);
    // A failure that throws part-way.
    wmcore::SetConfigWriteHook([](const fs::path&) -> bool { throw std::runtime_error("I/O"); });
    // An exception in a write is caught and returned as 5, again with the record unchanged.
    EXPECT_EQ(store::DoSaveEMIConfiguration(record, false, true, base.string()), 5);
    EXPECT_EQ(record, before);
    wmcore::SetConfigWriteHook(nullptr);

    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(base))
        if (e.is_regular_file()) after[e.path().filename()] = Bytes(e.path());
    // All files, EM1 to EM5 included, are byte for byte as before, so no backup rotation is left
    // behind.
    EXPECT_EQ(after, files);

    // Only the second copy refused: the main file is new, the result 151.
    wmcore::SetConfigWriteHook([](const fs::path& p) { return p.filename() != "MVYX.EMY"; });
    // The second argument is true here, so the failed main write of the earlier call is not
    // repeated.
    EXPECT_EQ(store::DoSaveEMIConfiguration(record, true, false, base.string()), store::kErrSaveEmy);
    EXPECT_EQ(Bytes(base / "MVYX.EMY"), files["MVYX.EMY"]);
    EXPECT_NE(Bytes(base / "MVYX.EMI"), files["MVYX.EMI"]);
    // The old main file has been rotated into EM1 even though the save failed on the copy.
    EXPECT_EQ(Bytes(base / "MVYX.EM1"), files["MVYX.EMI"]);
}

TEST_F(OfficeTest, AnUnreadableStoredFileIsNotReplacedWithoutItsRights) {
    ASSERT_EQ(OfficeFixture::Create(base), 0);
    auto record = OfficeFixture::NewRecord(base, {});
    WriteFile(base / "MVYX.EMI", "poškozený");
    const auto before = record;
    // Writing would lose every user's rights entry: nothing is written, no backup made.
    EXPECT_EQ(store::DoSaveEMIConfiguration(record, false, false, base.string()), store::kErrSaveEmi);
    EXPECT_EQ(record, before);
    EXPECT_EQ(Bytes(base / "MVYX.EMI"), "poškozený");
    EXPECT_FALSE(fs::exists(base / "MVYX.EM1"));
    // A save that brings no entries of its own does not need the stored file.
    EXPECT_EQ(store::DoSaveEMIConfiguration(record, true, false, base.string()), 0);
    // The damaged main file is kept as the first backup.
    EXPECT_EQ(Bytes(base / "MVYX.EM1"), "poškozený");
}

TEST_F(OfficeTest, SaveWithAnEmptyCodingStringScramblesNothing) {
    OfficeOptions options;
    options.codingString = "";
    ASSERT_EQ(OfficeFixture::Create(base, options), 0);
    const std::string main = Bytes(base / "MVYX.EMI");
    // An empty coding string is stored as a zero length byte and eight zero bytes, with no XOR
    // applied.
    EXPECT_EQ(main[16 + 1033], 0);
    EXPECT_EQ(main.substr(16 + 1034, 8), std::string(8, '\0'));
}

}  // namespace
