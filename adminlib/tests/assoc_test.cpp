/*
 * Tests the account-association file, the field scrambler, the scrambled internet record and the
 * X.400 index and data files. Each test works in its own temporary office directory. The session
 * gets a zeroed configuration record that holds the key text, and the coded files are coded with
 * that key. The core keeps only a pointer to that record. Some tests therefore change the key in
 * place and watch the coded files become unreadable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adminlib/assoc.h"
#include "adminlib/field_scrambler.h"
#include "adminlib/internet_config.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"

namespace {

using namespace adminlib;
namespace fs = std::filesystem;

// A configuration record in the session with the coded-file key text, as a loaded office has it.
class AssocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library state and the network simulation are both cleared, so each test starts with
        // no office and nobody logged on.
        wmcore::wmResetLibraryState(0);
        wmcore::ResetNetwork();
        fs::create_directories(dir.path());
        wmcore::wmSetOfficeDir(dir.path().string());
        // The record is sized to the session size, all zero apart from the key text written next.
        record.assign(wmcore::kEmiSessionSize, 0);
        common::RecordWriter(record).ShortStr(13652, 104, "tajný klíč");
        // The core holds this pointer, so `record` must stay in place for the whole test. TearDown
        // resets the state before the member is destroyed.
        wmcore::wmSetEMIPointer(record.data());
    }
    void TearDown() override {
        wmcore::wmResetLibraryState(0);
        wmcore::ResetNetwork();
    }
    std::vector<std::uint8_t> record;
    testsupport::TempDir dir;
};

// Renders each record as user id, kind and first name, joined by slashes, so a whole list can be
// compared in one expectation.
std::vector<std::string> Ids(const std::vector<AssocRecord>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(common::RecordView(r).ShortStr(assoc::kUserId, 8) + "/" +
                                             std::to_string(common::RecordView(r).U32(assoc::kKind)) + "/" +
                                             common::RecordView(r).ShortStr(assoc::kName1, 48));
    return out;
}

TEST_F(AssocTest, RecordsReplaceAppendAndDelete) {
    ASSERT_EQ(SetAssocNTUser("00000002", "SRV", "novak"), 0);
    ASSERT_EQ(SetAssocNWUser("00000003", "NW1", "dvorak"), 0);
    // Setting an id that is already there replaces its record. The list below shows the new one
    // moved to the end.
    ASSERT_EQ(SetAssocNTUser("00000002", "SRV2", "novak"), 0);
    ASSERT_EQ(AddGUserRecord("skupina"), 0);
    // Group records are not merged: the same name added twice gives two records.
    ASSERT_EQ(AddGUserRecord("skupina"), 0);
    std::vector<AssocRecord> list;
    ASSERT_EQ(ReadAssocList(list), 0);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"00000003/2/NW1", "00000002/1/SRV2", "/4/skupina", "/4/skupina"}));
    EXPECT_TRUE(fs::exists(dir / "MAILVYX.ACB"));
    // Deleting by name with kind 1 removes both group records.
    ASSERT_EQ(DeleteAssocRecord("skupina", 1), 0);
    ASSERT_EQ(SetAssocNDSUser("00000002", "T", "C", "u"), 0);
    // Deleting by id with kind 0 removes every record of that id, which is both the NT and the NDS
    // one.
    ASSERT_EQ(DeleteAssocRecord("00000002", 0), 0);
    ASSERT_EQ(ReadAssocList(list), 0);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"00000003/2/NW1"}));
    // The file is left with its header and exactly one record.
    EXPECT_EQ(fs::file_size(dir / "MAILVYX.ACN"), kAssocHeaderSize + kAssocRecordSize);
}

TEST_F(AssocTest, TheFileIsCodedAndChecked) {
    ASSERT_EQ(SetAssocNTUser("00000002", "SRV", "novak"), 0);
    const std::string bytes = testsupport::ReadFile(dir / "MAILVYX.ACN");
    // Neither the kind text nor the account name appears in plain form in the coded file.
    EXPECT_EQ(bytes.find("NTDS"), std::string::npos);
    EXPECT_EQ(bytes.find("novak"), std::string::npos);
    // Another key text cannot read it.
    common::RecordWriter(record).ShortStr(13652, 104, "jiný klíč");
    AssocRecord rec{};
    // With a different key text the file fails its check.
    EXPECT_EQ(GetAssocRecord("00000002", rec), kErrInvalidAcn);
    common::RecordWriter(record).ShortStr(13652, 104, "tajný klíč");
    EXPECT_EQ(GetAssocRecord("00000002", rec), 0);
    // A record cut short at the end of the file.
    testsupport::WriteFile(dir / "MAILVYX.ACN", bytes.substr(0, bytes.size() - 10));
    // A file cut ten bytes short fails as a read error, not as an invalid file.
    EXPECT_EQ(GetAssocRecord("00000002", rec), kErrReadingFile);
    // Changing a damaged file puts it back from the backup.
    EXPECT_EQ(SetAssocNTUser("00000004", "SRV", "x"), kErrReadingFile);
    // The failed change leaves the damaged file at its cut size.
    EXPECT_EQ(testsupport::ReadFile(dir / "MAILVYX.ACN").size(), bytes.size() - 10);
    // The coding modes are back as they were.
    EXPECT_EQ(wmcore::wmGetFileCodingA(), wmcore::kCodingOff);
    EXPECT_EQ(wmcore::wmGetFileCodingB(), wmcore::kCodingOff);
}

TEST_F(AssocTest, LoggedOnAccountsFindTheirUsers) {
    ASSERT_EQ(SetAssocNTUser("00000002", "SRV", "Novak"), 0);
    ASSERT_EQ(SetAssocNWUser("00000003", "NW1", "DVORAK"), 0);
    ASSERT_EQ(SetAssocNDSUser("00000004", "Tree", "O=Firma", "Svoboda"), 0);
    std::string id;
    // With nobody logged on, no association matches.
    EXPECT_FALSE(ValidNTNDSNWUser("\\\\SRV\\POSTA", id));  // nothing logged on anywhere
    wmcore::Network().connectedUsers["SRV"] = "NOVAK";
    // Server and account names are matched without regard to case here and in the NetWare and NDS
    // cases below.
    EXPECT_TRUE(ValidNTUser("\\\\SRV\\POSTA", "", id));
    EXPECT_EQ(id, "00000002");
    wmcore::Network().connectedUsers.clear();
    auto& nw = wmcore::Network().netWareServers["NW1"];
    nw.binderyUsers["DVORAK"] = 77;
    nw.loggedUser = 77;
    EXPECT_TRUE(ValidNWUser("", "nw1", id));
    EXPECT_EQ(id, "00000003");
    // The NDS name is matched after its "CN=" prefix, and tree and context without regard to case.
    wmcore::Network().ndsLogin = wmcore::NetworkSimulation::NdsLogin{"CN=svoboda", "TREE", "o=firma"};
    EXPECT_TRUE(ValidNDSUser("", id));
    EXPECT_EQ(id, "00000004");
    // A login name with no "CN=" part matches nobody.
    wmcore::Network().ndsLogin = wmcore::NetworkSimulation::NdsLogin{"CN", "TREE", "o=firma"};
    EXPECT_FALSE(ValidNDSUser("", id));
}

TEST_F(AssocTest, OfficeIsAssocNeedsMoreThan48Bytes) {
    EXPECT_FALSE(OfficeIsAssoc(dir.path().string()));
    // Only the size is checked: 48 bytes of filler count as no association file, 49 count as one.
    testsupport::WriteFile(dir / "MAILVYX.ACN", std::string(48, 'a'));
    EXPECT_FALSE(OfficeIsAssoc(dir.path().string()));
    testsupport::WriteFile(dir / "MAILVYX.ACN", std::string(49, 'a'));
    EXPECT_TRUE(OfficeIsAssoc(dir.path().string()));
}

TEST(FieldScrambler, RoundTripAndShortFields) {
    // Every field length from 0 to 255 must survive a scramble and unscramble. The length byte
    // stays as it was, and the bytes past the field are unchanged too.
    for (int len = 0; len <= 255; ++len) {
        std::uint8_t buf[256] = {static_cast<std::uint8_t>(len)};
        for (int i = 1; i <= len; ++i) buf[i] = static_cast<std::uint8_t>('a' + i % 26);
        std::uint8_t copy[256];
        std::copy(buf, buf + 256, copy);
        ScrambleField(buf);
        EXPECT_EQ(buf[0], len);
        UnscrambleField(buf);
        ASSERT_TRUE(std::equal(buf, buf + 256, copy)) << len;
    }
    std::uint8_t one[2] = {1, 'q'};
    ScrambleField(one);
    // A field of one character is not changed by scrambling.
    EXPECT_EQ(one[1], 'q');
}

TEST_F(AssocTest, InternetRecordKeepsItsPasswordScrambledOnDisk) {
    InternetConfig rec{};
    common::RecordWriter w(rec);
    w.ShortStr(inet::kDomain, 255, "firma.cz");
    const std::string password(63, 'p');
    w.ShortStr(inet::kPassword, 63, password);
    const InternetConfig before = rec;
    // Writing must not change the caller's record; the scrambled form exists only in the file.
    ASSERT_EQ(WriteInternetConfig(rec), 0);
    EXPECT_EQ(rec, before);
    // The password, kept at its full 63 characters, is absent from the file in plain form.
    EXPECT_EQ(testsupport::ReadFile(dir / "MVYX.INT").find(password), std::string::npos);
    InternetConfig back{};
    ASSERT_EQ(ReadInternetConfig(back), 0);
    EXPECT_EQ(back, before);
}

}  // namespace

#include "adminlib/x400_files.h"

namespace {

TEST_F(AssocTest, X400RecordsInIndexAndDataFiles) {
    std::vector<std::uint8_t> a(adminlib::kX400RecordBytes, 0), b(adminlib::kX400RecordBytes, 0), got;
    common::RecordWriter(a).ShortStr(311, 80, "Novak");
    common::RecordWriter(b).ShortStr(311, 80, "Dvorak");
    // An id with no record is not an error: it reads back as an all-zero record.
    EXPECT_EQ(adminlib::GetUserX400Record("00000002", got), 0);
    EXPECT_EQ(got, std::vector<std::uint8_t>(adminlib::kX400RecordBytes, 0));
    ASSERT_EQ(adminlib::SetUserX400Record("00000002", a.data()), 0);
    ASSERT_EQ(adminlib::SetUserX400Record("00000003", b.data()), 0);
    ASSERT_EQ(adminlib::SetUserX400Record("00000002", b.data()), 0);  // written over the old record
    // The index is 28 bytes plus 13 per entry. Writing over an id adds no entry, so there are only
    // two.
    EXPECT_EQ(fs::file_size(dir / "MVYX.X4I"), 28u + 2 * 13);
    // The data file holds exactly one record per entry.
    EXPECT_EQ(fs::file_size(dir / "MVYX.X4A"), 2u * adminlib::kX400RecordBytes);
    ASSERT_EQ(adminlib::GetUserX400Record("00000002", got), 0);
    EXPECT_EQ(got, b);
    ASSERT_EQ(adminlib::DeleteUserX400Record("00000002"), 0);
    // After deletion the id reads back as zeros, and the other id's record is unchanged.
    ASSERT_EQ(adminlib::GetUserX400Record("00000002", got), 0);
    EXPECT_EQ(got, std::vector<std::uint8_t>(adminlib::kX400RecordBytes, 0));
    ASSERT_EQ(adminlib::GetUserX400Record("00000003", got), 0);
    EXPECT_EQ(got, b);
    // An index whose size does not fit its count is refused.
    testsupport::WriteFile(dir / "MVYX.X4I", testsupport::ReadFile(dir / "MVYX.X4I") + "x");
    // The index is checked against its count, so one extra byte makes every look-up fail.
    EXPECT_EQ(adminlib::GetUserX400Record("00000003", got), adminlib::kErrReadUserAddress);
}

}  // namespace
