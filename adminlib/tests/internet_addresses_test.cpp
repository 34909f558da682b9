/*
 * Tests GetAllUserInternetAddress2, which gathers internet addresses for each user from the
 * account list MVYX.ACC, the user's alias list and the address files MVYX.XII and MVYX.XIA, and
 * qualifies bare names with the configured domain firma.cz. The fixture resets the library state,
 * points it at a temporary office directory and writes all of these inputs before each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adminlib/internet_addresses.h"
#include "adminlib/internet_config.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/aliases.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/session.h"

namespace {

using namespace adminlib;
namespace fs = std::filesystem;

// Lays out a 122-byte header (byte 0 set to 1, "2.00" at offset 1, the user count at 120) and then
// one 72-byte entry per user, with the login name at +0, the id at +31 and the kind byte at +71.
// For example, the second entry starts at 194.
std::string AccountList(const std::vector<AccountEntry>& users) {
    std::vector<std::uint8_t> bytes(122 + users.size() * 72, 0);
    common::RecordWriter w(bytes);
    w.U8(0, 1);
    w.ShortStr(1, 4, "2.00");
    w.U16(120, static_cast<std::uint16_t>(users.size()));
    for (std::size_t i = 0; i < users.size(); ++i) {
        w.ShortStr(122 + i * 72, 30, users[i].loginName);
        w.ShortStr(122 + i * 72 + 31, 8, users[i].userId);
        w.U8(122 + i * 72 + 71, static_cast<std::uint8_t>(users[i].kind));
    }
    return std::string(bytes.begin(), bytes.end());
}

class InternetAddressesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wmcore::wmResetLibraryState(0);
        wmcore::wmSetOfficeDir(dir.path().string());
        InternetConfig inet{};
        common::RecordWriter(inet).ShortStr(956, 255, "firma.cz");
        ASSERT_EQ(WriteInternetConfig(inet), 0);
        testsupport::WriteFile(dir / "MVYX.ACC", AccountList({{"novak", "00000002", "", 'L'}, {"eva", "00000003", "", 'L'}}));
        // The alias list is a run of zero-terminated strings ending in an extra zero; the explicit
        // length 27 keeps the embedded zeros, at which a plain C string would stop.
        ASSERT_EQ(wmcore::wmSetAliasList("00000002", std::string("jan.novak\0novak@jinde.cz\0\0", 27).c_str()), 0);
        // The address files: index header with count 2, entries of users 2 and 9, records of 138 bytes.
        std::vector<std::uint8_t> index(28 + 2 * 13, 0), data(2 * 138, 0);
        common::RecordWriter iw(index), dw(data);
        // Each 13-byte index entry carries the user id at +0 and a data offset at +9: user 2
        // points at 0 and user 9 at 138.
        iw.U16(26, 2);
        iw.ShortStr(28, 8, "00000002");
        iw.U32(28 + 9, 0);
        iw.ShortStr(41, 8, "00000009");
        iw.U32(41 + 9, 138);
        // The address text sits at +9 of each data record, split by commas, semicolons and spaces.
        // User 9 has no account, so "nikdo" must not appear.
        dw.ShortStr(9, 128, "jan.novak, honza;  novak@jinde.cz");
        dw.ShortStr(138 + 9, 128, "nikdo");
        testsupport::WriteFile(dir / "MVYX.XII", std::string(index.begin(), index.end()));
        testsupport::WriteFile(dir / "MVYX.XIA", std::string(data.begin(), data.end()));
    }
    void TearDown() override { wmcore::wmResetLibraryState(0); }
    testsupport::TempDir dir;
};

TEST_F(InternetAddressesTest, AliasesAndAddressTextsOncePerUser) {
    StringPairList list;
    ASSERT_EQ(GetAllUserInternetAddress2(KeyKind::kUserId, false, false, false, true, list), 0);
    EXPECT_EQ(list, (StringPairList{{"honza@firma.cz", "00000002"},
                                    {"novak@jinde.cz", "00000002"},
                                    {"jan.novak@firma.cz", "00000002"}}));
    // With this key kind the key is the id followed by the login name, the names stay bare, and
    // jan.novak's key ends in "*".
    ASSERT_EQ(GetAllUserInternetAddress2(KeyKind::kUserIdAndName, false, false, true, false, list), 0);
    EXPECT_EQ(list, (StringPairList{{"honza", "00000002novak"},
                                    {"novak@jinde.cz", "00000002novak"},
                                    {"jan.novak", "00000002novak*"}}));
    ASSERT_EQ(GetAllUserInternetAddress2(KeyKind::kName, false, true, false, true, list), 0);
    EXPECT_EQ(list, (StringPairList{{"jan.novak@firma.cz", "novak"}}));
    // Disposal leaves the list empty.
    DisposeStringPairList(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(InternetAddressesTest, MissingConfigurationAndDamagedIndex) {
    StringPairList list;
    fs::remove(dir / "MVYX.INT");
    // Without MVYX.INT the call returns 1.
    EXPECT_EQ(GetAllUserInternetAddress2(KeyKind::kUserId, false, false, false, true, list), 1);
    InternetConfig inet{};
    ASSERT_EQ(WriteInternetConfig(inet), 0);
    testsupport::WriteFile(dir / "MVYX.XII", std::string(10, '\0'));
    // A 10-byte index cannot hold the 28-byte header, and the call returns 608.
    EXPECT_EQ(GetAllUserInternetAddress2(KeyKind::kUserId, false, false, false, true, list), 608);
}

}  // namespace
