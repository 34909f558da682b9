/*
 * Tests the gateway core through its public calls against a temporary office directory. They cover
 * configuration records in msvyx.ini, local and SMS script lines, the CRC and debug level, the
 * field scanner, device tables and TAPI blocks, queue statistics and the fax log. ResetLibrary
 * runs before and after, so tables set through the control functions do not leak into the next
 * test.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/codepage.h"
#include "common/testsupport/temp_root.h"
#include "outside/gwcore/gwcore.h"
#include "compat/win/ini.h"

namespace gwcore {
namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibrary();
        dir_ = office_.path().string() + "/";
    }
    void TearDown() override { ResetLibrary(); }
    testsupport::TempDir office_;
    std::string dir_;
};

TEST_F(ConfigTest, SizeAndDefaults) {
    EXPECT_EQ(GetFaxGlobSize(), 4156);
    std::array<std::uint8_t, kFaxGlobSize> r;
    // Filling with 0xEE first shows that the defaults also zero bytes they do not otherwise set,
    // such as byte 4000.
    r.fill(0xEE);
    SetFaxGlobDefaults(r);
    EXPECT_EQ(GetText(r, 11, 11), "ATZ");
    EXPECT_EQ(GetText(r, 44, 53), "ATQ0E1V1");
    EXPECT_EQ(Get16(r, 26), 5);
    EXPECT_EQ(Get32(r, 176), 0u);  // no service: no configuration yet
    EXPECT_EQ(r[4000], 0);
}

TEST_F(ConfigTest, NewSectionReadsAsDefaultsMissingSectionDoesNot) {
    std::array<std::uint8_t, kFaxGlobSize> r{};
    // No msvyx.ini yet, so nothing reads.
    EXPECT_EQ(GateReadConfiguration(r, dir_, 1), 0);  // no msvyx.ini
    testsupport::WriteFile(office_ / "msvyx.ini",
                           "[GVYXPC3]\r\nMainMode=TCPIP\r\nSubMode=MailVyx\r\nRunMainConfig=0\r\nKonfigName=Pobo\xe8ka\r\n");
    // The file only has the section for configuration 3, so configuration 2 still does not read.
    EXPECT_EQ(GateReadConfiguration(r, dir_, 2), 0);
    // The record takes the mode, the number 3 and the name converted from Windows-1250.
    ASSERT_EQ(GateReadConfiguration(r, dir_, 3), 1);
    EXPECT_EQ(Get16(r, kModeOffset), kModeTCPIP);
    EXPECT_EQ(r[kNumberOffset], 3);
    EXPECT_EQ(GetText(r, kConfigNameOffset, 260), "Pobočka");  // the file is Windows-1250
}

TEST_F(ConfigTest, WriteReadRoundTripKeepsOtherKeys) {
    testsupport::WriteFile(office_ / "msvyx.ini",
                           "; hlavička\r\n[gvyxpc1]\r\nMainMode=TCPIP\r\nSubMode=MailVyx\r\nRunConfig=2,3\r\n\r\n[Jin\xe9]\r\nA=1\r\n");
    std::array<std::uint8_t, kFaxGlobSize> r{};
    // The pattern i*7 (mod 256) makes any shifted or dropped byte show up in the round trip.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(GateWriteConfiguration(r, dir_, 1), 1);
    // Configuration 1 reuses the lower-case section already in the file; configuration 4 has none
    // and gets a new one.
    ASSERT_EQ(GateWriteConfiguration(r, dir_, 4), 1);
    std::array<std::uint8_t, kFaxGlobSize> back{};
    ASSERT_EQ(GateReadConfiguration(back, dir_, 1), 1);
    EXPECT_EQ(back, r);
    ASSERT_EQ(GateReadConfiguration(back, dir_, 4), 1);
    EXPECT_EQ(back, r);
    std::string file = (office_ / "msvyx.ini").string();
    // Keys and sections the writes did not touch keep their values when read through the
    // Windows-style profile calls.
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc1", "runconfig", "", file), "2,3");
    EXPECT_EQ(win::GetPrivateProfileString("Jiné", "A", "", file), "1");
    // A written configuration takes its number.
    EXPECT_EQ(win::GetPrivateProfileString("gvyxpc4", "SubMode", "", file), "MailVyx");
    std::string text = testsupport::ReadFile(office_ / "msvyx.ini");
    EXPECT_EQ(text.rfind("; hlavi", 0), 0u);

    // A damaged stored record does not read.
    ASSERT_TRUE(win::WritePrivateProfileString("gvyxpc4", "GateConfig", "00ZZ", file));
    EXPECT_EQ(GateReadConfiguration(back, dir_, 4), 0);
}

TEST_F(ConfigTest, ConfigurationLines) {
    testsupport::WriteFile(office_ / "msvyx.ini", "[gvyxpc2]\r\nSubMode=MailVyx\r\n");
    std::string line;
    // A line that was never written does not read.
    EXPECT_EQ(GateReadLocalConfig(dir_, 2, 0, line), 0);
    EXPECT_EQ(GateWriteLocalConfig(dir_, 2, 0, "D:\\Pošta\\Úřad 30"), 1);
    EXPECT_EQ(GateWriteLocalConfig(dir_, 2, 1, ""), 1);
    // The embedded CRLF must not add a second key: only the text before it is stored, and the key
    // list below shows no extra key.
    EXPECT_EQ(GateWriteSMSScriptConfig(dir_, 2, 0, "+420601123456 sms.scr\r\nInjected=1"), 1);
    EXPECT_EQ(GateReadLocalConfig(dir_, 2, 0, line), 1);
    EXPECT_EQ(line, "D:\\Pošta\\Úřad 30");
    EXPECT_EQ(GateReadLocalConfig(dir_, 2, 1, line), 1);
    EXPECT_EQ(line, "");
    EXPECT_EQ(GateReadSMSScriptConfig(dir_, 2, 0, line), 1);
    EXPECT_EQ(line, "+420601123456 sms.scr");
    // Keys are appended in write order after the existing SubMode.
    EXPECT_TRUE(win::GetPrivateProfileKeys("gvyxpc2", (office_ / "msvyx.ini").string()) ==
                (std::vector<std::string>{"SubMode", "LocalConfig0", "LocalConfig1", "SMSScript0"}));
    EXPECT_EQ(GateWriteLocalConfig(dir_, 2, 2, std::string(400, 'x')), 1);
    EXPECT_EQ(GateReadLocalConfig(dir_, 2, 2, line), 1);
    // A 400-character line comes back cut to kMaxConfigLine.
    EXPECT_EQ(line.size(), kMaxConfigLine);
}

TEST_F(ConfigTest, CrcAndDebugLevel) {
    const std::string check = "123456789";
    EXPECT_EQ(GetBufferCRC(9, 0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(check.data())), 0xCBF43926u);
    std::array<std::uint8_t, kFaxGlobSize> a{}, b{};
    // Changing only the last byte of a record must change its CRC, so the whole length is covered.
    b[4155] = 1;
    EXPECT_NE(GetBufferCRC(kFaxGlobSize, 0xFFFFFFFFu, a.data()), GetBufferCRC(kFaxGlobSize, 0xFFFFFFFFu, b.data()));

    EXPECT_EQ(GetDebugLevel(dir_), 0);
    testsupport::WriteFile(office_ / "msvyx.ini", "[gvyxdebug]\r\nDebugLevel=3\r\n");
    EXPECT_EQ(GetDebugLevel(dir_), 3);
    SetDebugLevel(GetDebugLevel(dir_));
    EXPECT_EQ(CurrentDebugLevel(), 3);
}

TEST(DigitWalkTest, Items) {
    struct Case {
        const char* list;
        const char* delimiter;
        int keepEmpty;
        std::vector<std::string> items;
    } cases[] = {
        {"+420-6*,+49-*", ",", 0, {"+420-6*", "+49-*"}},
        {"a,,b", ",", 0, {"a"}},  // an empty item ends the walk
        {"a;;b", ";", 1, {"a", "", "b"}},
        {" a | b ", "|", 1, {"a", "b"}},
        {"a,b,", ",", 0, {"a", "b"}},
        {"", ",", 1, {}},
        {"x", ",", 0, {"x"}},
    };
    for (const auto& c : cases) {
        DigitWalk walk;
        std::string item;
        std::vector<std::string> got;
        // trim is always 1 here, so blanks around items never count; each case must end with the
        // walk marked ended.
        for (bool ok = FindFirstDigit(item, c.list, walk, 1, c.keepEmpty, c.delimiter); ok; ok = FindNextDigit(item, walk))
            got.push_back(item);
        EXPECT_EQ(got, c.items) << c.list;
        EXPECT_TRUE(walk.Ended());
        EXPECT_NE(walk.state[14], 0);
        FindCloseDigit(walk);
    }
}

TEST(DevicesTest, TablesAndTapiBlocks) {
    ResetLibrary();
    std::string list;
    std::int32_t aux = 0;
    // Right after a reset there is no TAPI and no CAPI, and the COM port list is only the
    // terminating empty name, one NUL.
    EXPECT_EQ(GetTAPIDevices(list, aux), -1);
    std::vector<std::uint8_t> kinds;
    EXPECT_EQ(DetectCAPI(kinds), -1);
    EXPECT_EQ(GetComPorts(list), 0);
    EXPECT_EQ(list, std::string(1, '\0'));

    control::SetTAPIDevices({{"Modem Zyxel", 7, 3}, {"ISDN linka", 9, -1}});
    ASSERT_EQ(GetTAPIDevices(list, aux), 0);
    // Each name is followed by a NUL and the list by one more: 11+1+10+1+1 = 24 bytes.
    EXPECT_EQ(list, std::string("Modem Zyxel\0ISDN linka\0\0", 24));
    std::uint32_t id = 0;
    EXPECT_EQ(GetIDFromTAPIDevice(id, "ISDN linka"), 0);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(GetIDFromTAPIDevice(id, "nic"), -1);
    EXPECT_EQ(GetAssociatedComForTAPIDevice(7), 3);
    // A device set with COM port -1 has no associated port.
    EXPECT_EQ(GetAssociatedComForTAPIDevice(9), -1);
    FreeDevices(list);
    EXPECT_TRUE(list.empty());

    control::SetLocations({{1, "Kancelář", 420}, {2, "Domů", 421}}, 2);
    std::vector<std::uint8_t> block;
    ASSERT_EQ(GetTranslateCaps(block), 0);
    // Reads a little-endian 32-bit value at byte offset o of the block.
    auto u32 = [&](std::size_t o) {
        return block[o] | (block[o + 1] << 8) | (block[o + 2] << 16) | (static_cast<std::uint32_t>(block[o + 3]) << 24);
    };
    // Offset 0 holds the total size, 12 the number of locations, 24 the current location's id and
    // 20 the offset of the first 68-byte entry.
    EXPECT_EQ(u32(0), block.size());
    EXPECT_EQ(u32(12), 2u);
    EXPECT_EQ(u32(24), 2u);
    std::size_t second = u32(20) + kLocationEntrySize;
    EXPECT_EQ(u32(second), 2u);
    // Offsets 4 and 8 of an entry give the name's size, counting its terminating NUL, and its
    // offset in the block.
    std::string name(reinterpret_cast<const char*>(block.data() + u32(second + 8)), u32(second + 4) - 1);
    EXPECT_EQ(name, "Dom\xf9");  // Windows-1250

    ASSERT_EQ(GetCountryList(block), 0);
    bool czech = false;
    // Entries start right after the 24-byte header; offset 4 of each holds the country code, and
    // 420 must be among them.
    for (std::uint32_t i = 0; i < u32(12); ++i) czech = czech || u32(kCountryListHeaderSize + i * kCountryEntrySize + 4) == 420;
    EXPECT_TRUE(czech);

    control::SetCAPI({0x1, 0x2 | 0x4});
    EXPECT_EQ(DetectCAPI(kinds), 2);
    // Each controller reports its kind byte as set: 0x2|0x4 = 6.
    EXPECT_EQ(kinds[1], 6);
    ResetLibrary();
}

TEST(QueueStatsTest, CountsConnectionsAndStatistics) {
    ResetLibrary();
    // oldest starts at 1 to show that an empty queue sets it to 0.
    common::TDateTime oldest = 1;
    EXPECT_EQ(GetNumberOfInternetFaxesWaitingInQueue(oldest), 0);
    EXPECT_EQ(oldest, 0);
    control::AddInternetFax(46000.75);
    control::AddInternetFax(46000.25);
    EXPECT_EQ(GetNumberOfInternetFaxesWaitingInQueue(oldest), 2);
    EXPECT_EQ(oldest, 46000.25);
    control::SetConnections({{0, 100, 5, 0, 6, 0, 0x80 | 4, 0}});
    auto conns = GetActStatisticSC();
    ASSERT_EQ(conns.size(), 1u);
    // 0x80|4 = 0x84, an outgoing connection of kind 4.
    EXPECT_EQ(conns[0][6], 0x84u);
    FreeGateStatArray(conns);
    EXPECT_TRUE(conns.empty());
    control::SetStatistic(16, 12);
    control::SetStatistic(288, 0x100000002ull);
    auto stats = GetStatistics();
    EXPECT_EQ(stats[16], 12);
    EXPECT_EQ(stats[288], 2);
    // The 64-bit value is split little-endian: low word 2 at 288, high word 1 at 292.
    EXPECT_EQ(stats[292], 1);
    EXPECT_FALSE(GetListDelimiter());
    control::SetListDelimiter(";");
    EXPECT_EQ(GetListDelimiter(), ";");
    ResetLibrary();
}

}  // namespace
}  // namespace gwcore

namespace gwcore {
namespace {

TEST(FaxLogTest, HeaderThenRecords) {
    ResetLibrary();
    testsupport::TempDir dir;
    ASSERT_TRUE(AppendFaxLog({"Jan Novák", "F", "Účtárna", "+420 2 1234", "12.12.26 10:00", "12.12.26 10:05", 42,
                              "MSG00001", 1234, 2, true},
                             dir.path()));
    // The first record used ';' because no delimiter was set; from here '|' is used, while the
    // header keeps ';'.
    control::SetListDelimiter("|");
    // Only the current delimiter is cleaned from fields, so the ';' in the sender survives; sent =
    // false writes direction 1.
    ASSERT_TRUE(AppendFaxLog({"Eva;X", "F", "Recepce", "123", "a", "b", 7, "MSG00002", 9, 1, false}, dir.path()));
    std::string text = common::Cp1250ToUtf8(testsupport::ReadFile(dir / "ostrela.csv"));
    auto first = text.find("\r\n");
    EXPECT_EQ(text.substr(0, first).rfind("Odesilatel;Druh;", 0), 0u);
    std::string rest = text.substr(first + 2);
    EXPECT_EQ(rest, "Jan Novák;F;Účtárna;+420 2 1234;12.12.26 10:00;12.12.26 10:05;42;MSG00001;1234;2;0\r\n"
                    "Eva;X|F|Recepce|123|a|b|7|MSG00002|9|1|1\r\n");
    ResetLibrary();
}

}  // namespace
}  // namespace gwcore
