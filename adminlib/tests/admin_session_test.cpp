/*
 * Tests the admin session life cycle against a LAN office built by AdminOfficeTest, plus an
 * RM-type office built by RmSessionTest. A session opens with InitMailVyx or one of the
 * logged-user variants, which raise an open count, and each DoneMailVyx lowers it. The session and
 * the loaded configuration record stay live only while the count is above zero. Routines that work
 * on an office go through a guard that refuses them without a session, and that refusal leaves the
 * office directory untouched. Helper conversions, the debug log and the X.400 and export-list
 * texts are checked too.
 */
#include <gtest/gtest.h>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/admin_session.h"
#include "adminlib/assoc.h"
#include "adminlib/core_binding.h"
#include "adminlib/counterpart_files.h"
#include "adminlib/field_scrambler.h"
#include "adminlib/mail_rights.h"
#include "adminlib/office_lists.h"
#include "adminlib/tcpip_config.h"

#include <algorithm>
#include <functional>
#include "admin_office.h"
#include "common/atomic_file.h"
#include "outside/wmcore/paths.h"

namespace {

using namespace adminlib;
using admintest::AdminOfficeTest;
namespace fs = std::filesystem;

using SessionTest = AdminOfficeTest;

TEST_F(SessionTest, LanOpeningResults) {
    MakeOffice();
    // No user list yet.
    EXPECT_EQ(InitMailVyx(Dir(), "novak", "tajne"), 18);
    AddUsers({{"SUPERVISOR", "00000001", "Správce"}, {"NOVAK", "00001A2B", "Jan Novák"}}, {"ADMIN", "TAJNE"});
    struct Case {
        const char* user;
        const char* password;
        int result;
    };
    // The three cases are an empty name, a name not in the list and a wrong password. Each has its
    // own result, and none leaves a session open.
    for (const Case& c : {Case{"", "tajne", 3}, Case{"svoboda", "tajne", 17}, Case{"novak", "spatne", 4}}) {
        EXPECT_EQ(InitMailVyx(Dir(), c.user, c.password), c.result) << c.user;
        EXPECT_FALSE(MailVyxIsReady());
        EXPECT_EQ(SessionOpenCount(), 0);
    }
    // Lower case, national letters too, is upper-cased before the look-up; the name is cut to 30.
    ASSERT_EQ(InitMailVyx(Dir(), "novak", "tajne"), 0);
    EXPECT_TRUE(MailVyxIsReady());
    EXPECT_EQ(SessionOpenCount(), 1);
    EXPECT_EQ(GetSessionUserName(), "NOVAK");
    EXPECT_EQ(GetSessionUserId(), 0x1A2Bu);
    EXPECT_NE(GetEMIRecord(), nullptr);
    DoneMailVyx();
    EXPECT_FALSE(MailVyxIsReady());
    EXPECT_EQ(SessionOpenCount(), 0);
    EXPECT_EQ(GetEMIRecord(), nullptr);
}

TEST_F(SessionTest, OpenCountTwoOneZero) {
    OpenStandardOffice();
    ASSERT_EQ(InitMailVyx(Dir(), "novak", "tajne"), 0);
    // Openings nest: a second successful open raises the count to 2.
    EXPECT_EQ(SessionOpenCount(), 2);
    DoneMailVyx();
    // The first close only lowers the count, so the session and its record stay usable.
    EXPECT_EQ(SessionOpenCount(), 1);
    EXPECT_TRUE(MailVyxIsReady());
    EXPECT_NE(GetEMIRecord(), nullptr);
    DoneMailVyx();
    EXPECT_EQ(SessionOpenCount(), 0);
    EXPECT_FALSE(MailVyxIsReady());
}

TEST_F(SessionTest, LoggedUserOpeningsOfALanOffice) {
    MakeOffice();
    AddUsers({{"NOVAK", "00001A2B", "Jan Novák"}}, {"TAJNE"});
    // On a LAN office the plain logged-user opening is refused on the mail type.
    EXPECT_EQ(InitMailVyxLoggedUser(Dir()), kErrInvalidMailTypeX);
    EXPECT_EQ(GetEMIRecord(), nullptr);
    // No account is associated with anybody here.
    EXPECT_EQ(InitMailVyxLoggedUserX(Dir()), kErrMailIsNotInitialized);
    EXPECT_FALSE(MailVyxIsReady());
    EXPECT_EQ(SessionOpenCount(), 0);
    EXPECT_EQ(GetEMIRecord(), nullptr);
    // The supervisor id is known even though no session was opened.
    EXPECT_EQ(SupervisorId(), "00000001");
}

TEST_F(SessionTest, GuardRefusesWithoutSessionAndForAnotherOffice) {
    int calls = 0;
    // The lambda counts how often the guard actually lets the wrapped call run.
    auto call = [&] { return ++calls, 0; };
    // An empty directory and a named one are both refused while no session is open.
    EXPECT_EQ(Guarded("", call), kErrMailIsNotInitialized);
    EXPECT_EQ(Guarded(Dir(), call), kErrMailIsNotInitialized);
    OpenStandardOffice();
    EXPECT_EQ(Guarded("", call), 0);
    // A trailing separator still names the open office. Both this call and the empty-directory one
    // run the wrapped call.
    EXPECT_EQ(Guarded(Dir() + "/", call), 0);
    // A different office is refused without running the call, which leaves the count at 2.
    EXPECT_EQ(Guarded((root_.path() / "JINY").string(), call), kErrMailIsNotInitialized);
    EXPECT_EQ(calls, 2);
    DoneMailVyx();
    EXPECT_EQ(Guarded(Dir(), call), kErrMailIsNotInitialized);
    EXPECT_EQ(calls, 2);
}

TEST_F(SessionTest, EveryOfficeRoutineRefusesWithoutSession) {
    OpenStandardOffice();
    DoneMailVyx();
    // The core still knows the last configuration directory; the routines must not use it.
    std::uint16_t rights = 0;
    RightsList list{{"00001A2B", 0}};
    OfficeConnRecord a, b;
    OfficeRecord o;
    std::uint16_t type = 0;
    std::string p1, p2;
    std::vector<RestrictedUser> users;
    bool def = true;
    TcpRecord tcp;
    SmallPOList offices;
    // Each call is tried in turn. Streaming the index with the expectation shows which routine
    // failed.
    const std::vector<std::function<int()>> calls = {
        [&] { return LookUpUserMailRights("00001A2B", rights); },
        [&] { return StoreUserMailRights("00001A2B", 5); },
        [&] { return FillUserListMailRights(list); },
        [&] { return StoreUserListMailRights(list); },
        [&] { return LookUpPostBoxMailRights("S0000001", rights); },
        [&] { return StorePostBoxMailRights("S0000001", 5); },
        [&] { return FillPostBoxListRights(list); },
        [&] { return StorePostBoxListRights(list); },
        [&] { return GetPostOfficeInfo("JINY", a, b, o, type); },
        [&] { return SavePostOfficeInfo("JINY", a, o); },
        [&] { return GetPostOfficePassword("JINY", p1, p2); },
        [&] { return SavePostOfficePassword("JINY", "a", "b"); },
        [&] { return GetPostOfficeRestrUserList("JINY", users, def); },
        [&] { return SavePostOfficeRestrUserList("JINY", users, def); },
        [&] { return DeletePostOffice("JINY"); },
        [&] { return GetTCPIPConfig(tcp); },
        [&] { return SaveTCPIPConfig(DefaultTcpRecord()); },
        [&] { return DoGetADMPOList(offices, 0); },
        [&] { return DoGetUserPOList(offices, 0xFF, "00001A2B"); },
        [&] {
            return DoSetUserPOList({{"JINY", "", 1, 0, true}}, 0, "00001A2B");
        },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), kErrMailIsNotInitialized) << i;
    EXPECT_FALSE(UserMayUseOffice("JINY", "00001A2B", 0xFF));
    // Only the three files written while the office was set up may be present. Any file left by a
    // refused routine would break this, as would anything in GATE.
    const std::vector<std::string> expected = {"MVYX.ACC", "MVYX.EMI", "MVYX.EMY"};
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(base_))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(fs::is_empty(Gate()));
}

TEST_F(SessionTest, PasswordNeverReachesTheDebugLog) {
    const fs::path log = wmcore::HostPath("C:\\MAILVYX.ERR");
    fs::create_directories(log.parent_path());
    // The log file is created empty first: the test expects logging to happen only because this
    // file exists when the library starts.
    testsupport::WriteFile(log, "");
    StartAdminLibrary();
    OpenStandardOffice();
    DoneMailVyx();
    EndAdminLibrary();
    const std::string text = testsupport::ReadFile(log);
    // The user name is logged between dollar signs, and the password only as the fixed mask.
    EXPECT_NE(text.find("**************** START ******************\r\n*InitMailVyx start\r\nSTART INITU\r\n"
                        "User: $supervisor$\r\nPassword: ********\r\n"),
              std::string::npos);
    // The password must not appear in either case, whether as typed or as stored.
    EXPECT_EQ(text.find("admin"), std::string::npos);
    EXPECT_EQ(text.find("ADMIN"), std::string::npos);
    EXPECT_NE(text.find("*DoneMailVyx end\r\n"), std::string::npos);
    EXPECT_NE(text.find("**************** KONEC ******************\r\n"), std::string::npos);
    // The second log stays off without its file.
    EXPECT_FALSE(fs::exists(wmcore::HostPath("C:\\MAILVYXX.ERR")));
    fs::remove(log);
    LoadAdminLog();  // the switch is read at start only: now off
    Trace("nic");
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(SessionTest, TextsAndHeapStrings) {
    SetExtendedErrorInfo("C:\\POSTA\\X");
    // Reading the extended error text clears it, so the second read returns empty.
    EXPECT_EQ(GetExtendedErrorInfo(), "C:\\POSTA\\X");
    EXPECT_EQ(GetExtendedErrorInfo(), "");
    // An empty text gets no heap block at all.
    EXPECT_EQ(NewStrX(""), nullptr);
    unsigned char* p = NewStrX("abc");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ReadHeapString(p), "abc");
    DisposeStrX(p);
    // Disposal nulls the caller's pointer, so the second dispose below is given a null pointer.
    EXPECT_EQ(p, nullptr);
    DisposeStrX(p);
    EXPECT_EQ(Err2String(642), "Poštovní úřad je spravován jiným uživatelem - přístup odmítnut");
    // A code with no text of its own gets the generic text followed by the number.
    EXPECT_EQ(Err2String(241), "Neurčitá chyba: 241");
}

TEST_F(SessionTest, OfficeNameWithAndWithoutSession) {
    MakeOffice();
    std::string name, full;
    // Without a session the office name is cut to the given length of 4.
    EXPECT_EQ(GetOfficeNameAndFullName(Dir(), name, 4, full, 60), 0);
    EXPECT_EQ(name, "POST");
    EXPECT_EQ(full, "Testovací pošta");
    EXPECT_EQ(GetEMIRecord(), nullptr);
    // A directory holding no office gives result 2.
    EXPECT_EQ(GetOfficeNameAndFullName((root_.path() / "NIC").string(), name, 8, full, 60), 2);
    AddUsers({{"SUPERVISOR", "00000001", "Správce"}}, {"ADMIN"});
    ASSERT_EQ(InitMailVyx(Dir(), "supervisor", "admin"), 0);
    // With the session open, the same call gives the full name within a length of 8.
    EXPECT_EQ(GetOfficeNameAndFullName(Dir(), name, 8, full, 60), 0);
    EXPECT_EQ(name, "POSTA1");
    EXPECT_EQ(SessionOpenCount(), 1);
    EXPECT_EQ(JeEMI100(Dir()), 4);
}

TEST(AdminHelpers, NumbersTextsAndCodePages) {
    // A number longer than the width keeps its leading digits, and a shorter one is padded with
    // spaces on the left.
    EXPECT_EQ(IntToStrPadded(12345, 3), "123");
    EXPECT_EQ(IntToStrPadded(7, 3), "  7");
    // The space inside the hex text is skipped.
    EXPECT_EQ(HexStrToInt("1a 2B"), 0x1A2Bu);
    EXPECT_EQ(DateTimeRecToFileDate(2023, 2, 30, 0, 0, 0), 0x00210000u);
    EXPECT_EQ(ConvertWinToDos("a\x96"
                              "b"),
              "a-b");
    EXPECT_EQ(ConvertDosToWin("\xF2\xFE"), "\xB8\x95");
    EXPECT_EQ(UpperCaseNational("\x9F"
                                "ab\xFE"),
              "\xAC"
              "AB ");
    EXPECT_EQ(GetBinderyObjectDisplayName("Jan Novák", "JNOVAK"), "Jan Novák (JNOVAK)");
    EXPECT_EQ(GetBinderyObjectDisplayName("", "JNOVAK"), "JNOVAK");
    // The comparison is unsigned, so all-ones ranks above 1 and is not treated as -1.
    EXPECT_EQ(CompareUnsigned(0xFFFFFFFFu, 1), 1);
    // The mask is eight asterisks, whatever the password's length.
    EXPECT_EQ(MaskedPassword("tajne"), "********");
    // The field scrambler: two characters take one round.
    std::uint8_t ab[3] = {2, 'a', 'b'};
    ScrambleField(ab);
    EXPECT_EQ(ab[1], 0x00);
    EXPECT_EQ(ab[2], 0x60);
}

}  // namespace

namespace {

using namespace adminlib;
using admintest::AdminOfficeTest;

class RmSessionTest : public AdminOfficeTest {
  protected:
    // Builds an RM-type office whose record names a single configured user, then clears the
    // fixture so the office is read back from disk.
    void MakeRmOffice(const std::string& configuredUser) {
        for (const char* sub : {"POSTA", "SCHRANKY", "ARCHIV", "GATE"})
            std::filesystem::create_directories(base_ / sub);
        auto rec = storetest::OfficeFixture::NewRecord(base_, {});
        // The configured user's name goes into the record at this offset, with room for 30
        // characters.
        common::RecordWriter(rec).ShortStr(1141, 30, configuredUser);
        wmcore::SetMailType(wmcore::kMailRm);
        ASSERT_EQ(store::DoSaveEMIConfiguration(rec, true, false, base_.string()), 0);
        storetest::OfficeFixture::Reset();
    }
};

TEST_F(RmSessionTest, NamedOpeningContinuesAsLoggedUser) {
    MakeRmOffice("SPRAVCE");
    // Only the configured user's name opens an RM office.
    EXPECT_EQ(InitMailVyx(Dir(), "jiny", "x"), 3);
    EXPECT_EQ(SessionOpenCount(), 0);
    // The password is not what decides here: any text is accepted for the configured user, who
    // gets user id 1.
    ASSERT_EQ(InitMailVyx(Dir(), "spravce", "cokoli"), 0);
    EXPECT_EQ(SessionOpenCount(), 1);
    EXPECT_EQ(GetSessionUserId(), 1u);
    EXPECT_EQ(GetSessionUserName(), "SPRAVCE");
    // The configuration kind is not LAN or SM: the associated-account opening is the logged-user one.
    ASSERT_EQ(InitMailVyxLoggedUserX(Dir()), 0);
    EXPECT_EQ(SessionOpenCount(), 2);
    DoneMailVyx();
    DoneMailVyx();
    EXPECT_FALSE(MailVyxIsReady());
}

TEST_F(RmSessionTest, SupervisorGetsTheAdministratorRight) {
    MakeRmOffice("SUPERVISOR");
    ASSERT_EQ(InitMailVyxLoggedUser(Dir()), 0);
    // The record the session exposes has four bytes beyond kEmiRecordSize. For the supervisor, the
    // word there is 1.
    EXPECT_EQ(common::RecordView(std::span<const std::uint8_t>(GetEMIRecord(), kEmiRecordSize + 4))
                  .U32(kEmiRecordSize),
              1u);
    EXPECT_EQ(SupervisorId(), "00000001");
}

TEST_F(AdminOfficeTest, ExportListsAndX400Texts) {
    OpenStandardOffice();
    ASSERT_EQ(WriteExportListFile("EXP00002", "Druhý", {{"Jan", "00001A2B", "NOVAK"}}), 0);
    // The export lists are written out of order to show that GetExportList returns them sorted by
    // name.
    ASSERT_EQ(WriteExportListFile("EXP00001", "První", {}), 0);
    std::vector<ExportListInfo> lists;
    ASSERT_EQ(GetExportList(lists), 0);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].name, "EXP00001");
    EXPECT_EQ(lists[1].title, "Druhý");
    std::vector<AccountEntry> users;
    ASSERT_EQ(GetLocalUserList(users), 0);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].fullName, "Jan Novák");
    ASSERT_EQ(GetPostBoxUserList(users), 0);
    EXPECT_TRUE(users.empty());
    // A copy of the office's account list in GATE, named after another office, serves as that
    // office's user list. The lower-case "beta" finds the upper-case file name.
    std::filesystem::copy_file(base_ / "MVYX.ACC", Gate() / "BETA.SEV");
    ASSERT_EQ(GetExternalUserList("beta", users), 0);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].name, "SUPERVISOR");
    // A name that climbs out of GATE is refused with result 18.
    EXPECT_EQ(GetExternalUserList("..\\X", users), 18);
    std::vector<std::uint8_t> rec;
    ASSERT_TRUE(String2X400Address("S=Novak;O=Firma;C=CZ", rec));
    EXPECT_EQ(rec.size(), 2821u);
    const std::string text = X400Address2String(rec, true);
    EXPECT_NE(text.find("S=Novak"), std::string::npos);
    EXPECT_NE(text.find("C=CZ"), std::string::npos);
}

}  // namespace

namespace {

using namespace adminlib;
using admintest::AdminOfficeTest;

TEST_F(AdminOfficeTest, AssociatedAccountOpening) {
    OpenStandardOffice();
    // The second user is associated with this computer's name and the account "jnovak", so a later
    // logged-user opening can find them.
    ASSERT_EQ(SetAssocNTUser("00001A2B", wmcore::ComputerName(), "jnovak"), 0);
    DoneMailVyx();
    // The network simulation reports who is logged on. A matching account opens as the associated
    // user.
    wmcore::Network().loggedOnUser = "jnovak";
    ASSERT_EQ(InitMailVyxLoggedUserX(Dir()), 0);
    EXPECT_TRUE(MailVyxIsReady());
    EXPECT_EQ(SessionOpenCount(), 1);
    EXPECT_EQ(GetSessionUserName(), "NOVAK");
    EXPECT_EQ(GetSessionUserId(), 0x1A2Bu);
    DoneMailVyx();
    wmcore::Network().loggedOnUser = "jiny";
    // An account with no association finds no user and leaves no session.
    EXPECT_EQ(InitMailVyxLoggedUserX(Dir()), kErrMailIsNotInitialized);
    EXPECT_EQ(SessionOpenCount(), 0);
    EXPECT_EQ(GetEMIRecord(), nullptr);
    // The network simulation is global and the fixture's TearDown does not reset it, so the test
    // resets it here.
    wmcore::ResetNetwork();
}

}  // namespace
