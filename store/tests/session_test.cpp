/*
 * Drives the store's session opening, InitMailVyx and its logged-user variants, against offices
 * built on disk under a temporary root: LAN, SM, RM and NetWare-volume offices. Each test saves an
 * office record with MakeOffice, adds account lists and password files, and may write association
 * records with the office open in the core. It then opens a session and checks the result code,
 * the user info, the process-wide Session() state and the files left behind. SetUp and TearDown
 * both clear the office fixture, the session state, the NT account layer, the in-process library
 * registry and the Novell state, so no test inherits another's office, accounts or libraries.
 * Openings are counted: each successful InitMailVyx needs its own DoneMailVyx before GetMyUserInfo
 * reports no session (255) again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "adminlib/assoc.h"
#include "adminlib/field_scrambler.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/paths.h"
#include "compat/novell/nds_directory.h"
#include "outside/wmcore/aliases.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_lists.h"
#include "outside/wmcore/user_password.h"
#include "store/debug_log.h"
#include "store/emi_record.h"
#include "store/library_by_name.h"
#include "store/local_config.h"
#include "store/netapi_accounts.h"
#include "store/office_config.h"
#include "store/office_open.h"
#include "store/password_check.h"
#include "store/primary_aliases.h"
#include "store/session.h"
#include "store/testsupport/office_fixture.h"

namespace fs = std::filesystem;
using storetest::OfficeFixture;
using storetest::OfficeOptions;

namespace {

// Mail types that MakeOffice writes into the office record and into the core; the NetWare test
// uses type 0 directly.
constexpr std::uint8_t kLan = 1, kSm = 2, kRm = 3;

class SessionTest : public ::testing::Test {
protected:
    // The resets come before any office is built, so this test never sees an office, session, NT
    // account, registered NDSAPI.DLL or Novell object left by an earlier test.
    void SetUp() override {
        OfficeFixture::Reset();
        store::ResetSessionState();
        store::netapi::Reset();
        store::UnregisterInProcessLibrary("NDSAPI.DLL");
        novell::Reset();
        // base_ is only a path at this point; MakeOffice creates it and its subdirectories.
        base_ = root_.path() / "OFFICE";
    }
    // The same resets run again after the test, so what this test installed does not reach later
    // tests of the process, including those that load the store library.
    void TearDown() override {
        store::netapi::Reset();
        store::UnregisterInProcessLibrary("NDSAPI.DLL");
        novell::Reset();
        OfficeFixture::Reset();
        store::ResetSessionState();
    }

    // An office of `type` whose record `edit` may change before it is saved.
    void MakeOffice(std::uint8_t type, const std::function<void(std::vector<std::uint8_t>&)>& edit = {}) {
        // POSTA receives each user's mailbox, named by identifier, and SCHRANKY receives the post
        // boxes, as the tests below look there; all four directories exist before the record is
        // saved.
        for (const char* sub : {"POSTA", "SCHRANKY", "ARCHIV", "GATE"}) fs::create_directories(base_ / sub);
        OfficeOptions options;
        options.mailType = type;
        auto rec = OfficeFixture::NewRecord(base_, options);
        // The office's full name is a DOS Latin-2 text.
        common::RecordWriter(rec).ShortStr(store::emi::kOfficeFullName, 60, options.fullName, common::CodePage::kCp852);
        // edit runs after the default fields and the full name are written, so it may override any
        // of them, as the RM and SM tests do with the configured user name and the post office
        // directory.
        if (edit) edit(rec);
        wmcore::SetMailType(type);
        // An ASSERT in this helper only leaves MakeOffice: the failure is recorded, but the
        // calling test goes on.
        ASSERT_EQ(store::DoSaveEMIConfiguration(rec, true, false, base_.string()), 0);
        // The office is closed in the core again, so the session opening under test starts with
        // nothing open.
        OfficeFixture::Reset();
    }

    // Users of the account list, each with its own password (stored upper-cased, as the store checks).
    void AddUsers(const std::vector<wmcore::Account>& users, const std::vector<std::string>& passwords) {
        // The password list runs parallel to the account list; in LanRefusals an empty entry
        // leaves DVORAK with no password file, which gives result 19.
        ASSERT_TRUE(OfficeFixture::AddUsers(base_, users, passwords));
    }

    // Association records are the administration's; the office must be open in the core to write them.
    void Associate(const std::function<void()>& write) {
        // The office is opened only for the writes and reset afterwards, so the next InitMailVyx
        // opens it itself.
        ASSERT_EQ(OfficeFixture::Open(base_), 0);
        write();
        OfficeFixture::Reset();
    }

    // The office directory as InitMailVyx takes it, with no trailing separator.
    std::string Dir() const { return base_.string(); }

    testsupport::TempRoot root_;
    fs::path base_;
};

// Writes a record of an association kind the store does not know, in the administration's file form.
void WriteUnknownKindRecord(const std::string& userId, std::uint32_t kind) {
    // A genuine NT association is written first so that the association file holds a record for
    // userId; the record's kind field is then overwritten with `kind`, and the whole file is
    // rewritten below.
    ASSERT_EQ(adminlib::SetAssocNTUser(userId, "SRV", "someone"), 0);
    std::vector<adminlib::AssocRecord> records;
    ASSERT_EQ(adminlib::ReadAssocList(records), 0);
    // Records are matched by their eight-character user identifier field; all other records keep
    // their kind.
    for (auto& r : records)
        if (common::RecordView(r).ShortStr(adminlib::assoc::kUserId, 8) == userId)
            common::RecordWriter(r).U32(adminlib::assoc::kKind, kind);
    // Same coding as the administration's writer: coded mode 2, the configuration's key, each block
    // chained by XOR.
    const std::uint8_t* emi = wmcore::wmGetEMIPointer();
    // The key comes from the configuration record of the office open in the core, so this runs
    // only inside Associate, where wmGetEMIPointer is not null.
    const std::string key = common::RecordView(std::span<const std::uint8_t>(emi, wmcore::kEmiRecordSize))
                                .ShortStr(store::emi::kCodedFileKeyText, 104);
    wmcore::wmSetFileCodingKeyA(key, wmcore::kCodedFileKeyNumber);
    // The previous coding mode is kept and restored after the write, so later file access in the
    // core goes back to it.
    const std::uint8_t old = wmcore::wmSetFileCodingA(2);
    // A 40-byte header holds the text NTDS, zero-padded, and is chained so that each byte is XORed
    // with the already-chained byte before it: 'N' (0x4E) stays, 'T' (0x54) becomes 0x1A, and each
    // zero byte repeats the byte before it.
    std::vector<std::uint8_t> bytes(40, 0);
    std::memcpy(bytes.data(), "NTDS", 4);
    for (std::size_t i = 1; i < 40; ++i) bytes[i] ^= bytes[i - 1];
    // Each record is chained on its own, starting again at its first byte, which stays as it is;
    // the loop takes records by value, so `records` keeps the plain bytes.
    for (auto r : records) {
        for (std::size_t i = 1; i < r.size(); ++i) r[i] ^= r[i - 1];
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    // The whole association file MAILVYX.ACN in the launch directory is replaced by the header and
    // the chained records.
    wmcore::WmFile f(wmcore::wmGetLaunchDir() + "MAILVYX.ACN");
    wmcore::wmRewrite(f, 1);
    std::uint16_t done = 0;
    // The byte count passes as 16 bits; done reports how much was written and is checked against
    // the full size after the coding mode is restored.
    wmcore::wmBlockWrite(f, bytes.data(), static_cast<std::uint16_t>(bytes.size()), &done);
    wmcore::wmClose(f);
    wmcore::wmSetFileCodingA(old);
    ASSERT_EQ(done, bytes.size());
}

}  // namespace

// Login name and password are typed in lower case, while the list holds NOVAK and the stored
// password TAJNE; both still match.
TEST_F(SessionTest, LanOfficeFindsTheUserUnderTheUpperCasedName) {
    MakeOffice(kLan);
    AddUsers({{"SUPERVISOR", "00000001", "Správce"}, {"NOVAK", "00001A2B", "Jan Novák"}}, {"ADMIN", "TAJNE"});
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    store::MyUserInfo info;
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.loginName, "NOVAK");
    EXPECT_EQ(info.fullName, "Jan Novák");
    // The numeric identifier is the hexadecimal identifier text read as a number: "00001A2B" gives
    // 0x1A2B.
    EXPECT_EQ(info.userId, 0x1A2Bu);
    EXPECT_EQ(info.officeName, "POSTA1");
    EXPECT_EQ(info.officeFullName, "Testovací pošta");
    // The mailbox is named by the identifier as eight upper-case hexadecimal digits.
    EXPECT_EQ(wmcore::wmGetUserDir(), (base_ / "POSTA" / "00001A2B").string() + "/");
    // The display name is the full name followed by the login name in parentheses, and the sender
    // address joins the full name and the office's full name with @, keeping spaces and accents.
    EXPECT_EQ(store::GetSessionUserDisplayName(), "Jan Novák (NOVAK)");
    EXPECT_EQ(store::GetSessionUserSenderAddress(), "Jan Novák@Testovací pošta");
    // After the only DoneMailVyx the session is gone, and GetMyUserInfo returns 255 again.
    store::DoneMailVyx();
    EXPECT_EQ(store::GetMyUserInfo(info), 255);
}

TEST_F(SessionTest, LanRefusals) {
    MakeOffice(kLan);
    // The results depend on the order of the steps: before AddUsers there is no user list at all,
    // so even a valid login gets 18.
    EXPECT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 18);  // no user list
    AddUsers({{"NOVAK", "00001A2B", ""}, {"DVORAK", "00000002", ""}}, {"TAJNE", ""});
    // With the list present, an empty name gives 3, a name not in the list gives 17, and a wrong
    // password for a listed user gives 4.
    EXPECT_EQ(store::InitMailVyx(Dir(), "", "tajne"), 3);
    EXPECT_EQ(store::InitMailVyx(Dir(), "svoboda", "tajne"), 17);
    EXPECT_EQ(store::InitMailVyx(Dir(), "novak", "spatne"), 4);
    EXPECT_EQ(store::InitMailVyx(Dir(), "dvorak", "cokoli"), 19);  // no password file
    // A five-byte MVYX.HES in NOVAK's mailbox makes his right password fail with 20.
    fs::create_directories(base_ / "POSTA" / "00001A2B");
    testsupport::WriteFile(base_ / "POSTA" / "00001A2B" / "MVYX.HES", "short");
    EXPECT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 20);
    // None of the refused openings was counted, so no DoneMailVyx is owed.
    EXPECT_EQ(store::Session().openCount, 0);
}

TEST_F(SessionTest, PasswordDispatchByAssociation) {
    // NT, NDS and ODD are associated below and have no own password; OWN is not associated, and
    // its stored password is the single byte 0xFE.
    MakeOffice(kLan);
    AddUsers({{"NT", "00000010", ""}, {"NDS", "00000011", ""}, {"ODD", "00000012", ""}, {"OWN", "00000013", ""}},
             {"", "", "", "\xFE"});
    Associate([] {
        // NT is tied to account jnovak on this computer, NDS to object pnovak in context O=FIRMA
        // of tree STROM, and ODD to a record of kind 4.
        ASSERT_EQ(adminlib::SetAssocNTUser("00000010", wmcore::ComputerName(), "jnovak"), 0);
        ASSERT_EQ(adminlib::SetAssocNDSUser("00000011", "STROM", "O=FIRMA", "pnovak"), 0);
        WriteUnknownKindRecord("00000012", 4);
    });
    // Each case is a login, its password and the expected InitMailVyx result; before anything is
    // installed, the NT user gets 651, the NDS user 646 and ODD 656.
    struct Case {
        const char* user;
        const char* password;
        int result;
    };
    // Nothing installed: no NT account library, no Novell client.
    for (const Case& c : {Case{"nt", "Heslo1", 651}, Case{"nds", "Heslo2", 646}, Case{"odd", "x", 656}})
        EXPECT_EQ(store::InitMailVyx(Dir(), c.user, c.password), c.result) << c.user;

    // The stand-ins, filled by the test.
    store::netapi::Install();
    // The NT account layer is installed with local account jnovak (empty server name), and the
    // Novell side with a client and object pnovak.
    store::netapi::AddAccount(u"", u"jnovak", u"Heslo1");
    novell::SetClientInstalled(true);
    novell::AddObject("pnovak", "Heslo2");
    // NDSAPI.DLL is registered inside the process with one export, VerifyPasswordH, so the store's
    // by-name library lookup finds it; SetUp and TearDown unregister it.
    store::RegisterInProcessLibrary("NDSAPI.DLL", {{"VerifyPasswordH", reinterpret_cast<void*>(&novell::NdsVerifyPasswordH)}});
    // Once installed, the NT and NDS checks compare the password exactly, so heslo1 and HESLO2
    // fail with 4, unlike the own check, which accepts lower case; ODD stays at 656.
    for (const Case& c : {Case{"nt", "Heslo1", 0}, Case{"nt", "heslo1", 4}, Case{"nds", "Heslo2", 0},
                          Case{"nds", "HESLO2", 4}, Case{"odd", "x", 656}}) {
        EXPECT_EQ(store::InitMailVyx(Dir(), c.user, c.password), c.result) << c.user << "/" << c.password;
        // Each case is closed so that successful openings do not pile up on the count.
        store::DoneMailVyx();
    }
    // Windows 9x knows no NT accounts.
    store::netapi::SetWindowsNT(false);
    // With SetWindowsNT(false), the NT user is back at 651 even though jnovak is installed.
    EXPECT_EQ(store::InitMailVyx(Dir(), "nt", "Heslo1"), 651);
    // The own check passes the byte 0xFE as it stands (the user is not associated).
    EXPECT_EQ(store::InitMailVyx(Dir(), "own", "\xC5\xA3"), 0);  // "ţ" is 0xFE in Windows-1250
}

TEST_F(SessionTest, VerifyResultsAndAcceptance) {
    MakeOffice(kLan);
    AddUsers({{"NT", "00000010", ""}}, {""});
    Associate([] { ASSERT_EQ(adminlib::SetAssocNTUser("00000010", wmcore::ComputerName(), "jnovak"), 0); });
    // VerifyPassword2 and VerifyNDSPassword are called without a session, with only the office
    // open in the core.
    ASSERT_EQ(OfficeFixture::Open(base_), 0);
    store::netapi::Install();
    store::netapi::AddAccount(u"", u"jnovak", u"Heslo1");
    // accepted starts true, so the test sees each call clear it.
    bool accepted = true;
    // A wrong NT password is result 0 with the password not accepted.
    EXPECT_EQ(store::VerifyPassword2("00000010", "jine", accepted), 0);
    EXPECT_FALSE(accepted);
    // With the right NT password the result stays 0 and only accepted changes.
    EXPECT_EQ(store::VerifyPassword2("00000010", "Heslo1", accepted), 0);
    EXPECT_TRUE(accepted);
    // No Novell client is installed in this test, so the NDS check returns 646 and clears
    // accepted.
    EXPECT_EQ(store::VerifyNDSPassword("x", "y", accepted), 646);
    EXPECT_FALSE(accepted);
}

TEST_F(SessionTest, RmOfficeTakesItsConfiguredName) {
    // The RM office names its one user in the record, and only that name opens it.
    MakeOffice(kRm, [](std::vector<std::uint8_t>& rec) {
        common::RecordWriter(rec).ShortStr(store::emi::kConfiguredUserName, 30, "OPERATOR");
    });
    // Any other name gets 3, while the configured name opens with any password.
    EXPECT_EQ(store::InitMailVyx(Dir(), "novak", "x"), 3);
    ASSERT_EQ(store::InitMailVyx(Dir(), "operator", "anything"), 0);
    store::MyUserInfo info;
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.loginName, "OPERATOR");
    // The session user has identifier 1 and no full name.
    EXPECT_EQ(info.userId, 1u);
    EXPECT_EQ(info.fullName, "");
    store::DoneMailVyx();
    // The opening for the logged-on user gives the same session.
    ASSERT_EQ(store::InitMailVyxLoggedUser(Dir()), 0);
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.loginName, "OPERATOR");
    // The logged-user opening creates the mailbox for identifier 1, POSTA/00000001.
    EXPECT_TRUE(fs::is_directory(base_ / "POSTA" / "00000001"));
    store::DoneMailVyx();
    // The opening for an associated account is the same on an RM office.
    ASSERT_EQ(store::InitMailVyxLoggedUserX(Dir()), 0);
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.loginName, "OPERATOR");
    store::DoneMailVyx();
}

TEST_F(SessionTest, LoggedUserOpeningsOnLanOffices) {
    // On an SM office with a user, the plain logged-user opening is refused with 191 and leaves
    // nothing behind: no configuration record, no user info and no rights.
    MakeOffice(kSm);
    AddUsers({{"NOVAK", "00001A2B", ""}}, {"TAJNE"});
    EXPECT_EQ(store::InitMailVyxLoggedUser(Dir()), 191);
    EXPECT_EQ(wmcore::wmGetEMIPointer(), nullptr);
    store::MyUserInfo info;
    EXPECT_EQ(store::GetMyUserInfo(info), 255);
    EXPECT_EQ(store::GetMailRights(), 0u);

    // No account associated with the one logged on here.
    wmcore::Network().loggedOnUser = "jnovak";
    // The associated-account opening looks up the name logged on here; with no association for
    // jnovak it gives 241.
    EXPECT_EQ(store::InitMailVyxLoggedUserX(Dir()), 241);
    Associate([] { ASSERT_EQ(adminlib::SetAssocNTUser("00001A2B", wmcore::ComputerName(), "jnovak"), 0); });
    wmcore::Network().loggedOnUser = "jnovak";
    // Once NOVAK's identifier is tied to jnovak on this computer, the same opening logs on as
    // NOVAK.
    ASSERT_EQ(store::InitMailVyxLoggedUserX(Dir()), 0);
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.loginName, "NOVAK");
    EXPECT_EQ(info.userId, 0x1A2Bu);
    store::DoneMailVyx();
}

TEST_F(SessionTest, TwoOpeningsNeedTwoCloses) {
    MakeOffice(kLan);
    AddUsers({{"NOVAK", "00001A2B", ""}}, {"TAJNE"});
    // Two openings of the same user both succeed and are both counted.
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    EXPECT_EQ(store::Session().openCount, 2);
    // The first close only lowers the count; the session stays logged in and keeps its user info.
    store::DoneMailVyx();
    store::MyUserInfo info;
    EXPECT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_TRUE(store::Session().loggedIn);
    // The second close ends the session.
    store::DoneMailVyx();
    EXPECT_EQ(store::GetMyUserInfo(info), 255);
    EXPECT_FALSE(store::Session().loggedIn);
}

TEST_F(SessionTest, OpeningCopiesTheMimeSettingsAndReadsTheCompanionFile) {
    MakeOffice(kLan);
    AddUsers({{"NOVAK", "00001A2B", ""}}, {"TAJNE"});
    // A local configuration with MIME charset 5 is written into NOVAK's mailbox before the
    // opening.
    store::LocalConfiguration lek = store::DefaultLocalConfiguration();
    common::RecordWriter(lek).U16(store::lek::kMimeCharset, 5);
    ASSERT_TRUE(store::WriteLocalConfigurationIn((base_ / "POSTA" / "00001A2B").string() + "/", lek));
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    // No companion file exists yet.
    EXPECT_FALSE(store::Session().companionExists);
    const auto& mime = store::Session().mimeSettings;
    // The session keeps its own copy of the MIME settings, and element 3 holds the charset 5 from
    // the local configuration.
    EXPECT_EQ(mime[0], 1);
    EXPECT_EQ(mime[3], 5);
    store::DoneMailVyx();

    // This companion file's text names a LAN office.
    OfficeFixture::WriteE3I(base_, "MVYX.EMX3.00LAN");
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    EXPECT_TRUE(store::Session().companionExists);
    // Its block is read whole, all 256 bytes, and closing the session empties it.
    EXPECT_EQ(store::Session().companionBlock.size(), 256u);
    store::DoneMailVyx();
    EXPECT_TRUE(store::Session().companionBlock.empty());
    // A foreign companion file (and no second copy) ends the opening.
    OfficeFixture::WriteE3I(base_, "MVYX.EMX3.00SM ");
    // The same file naming an SM office, padded to the same 15 characters, refuses the opening on
    // this LAN office with 405.
    EXPECT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 405);
}

TEST_F(SessionTest, SmOfficeRefusesNetworkWorkDirectories) {
    // The SM office's post office directory is set to drive N.
    MakeOffice(kSm, [&](std::vector<std::uint8_t>& rec) {
        common::RecordWriter(rec).ShortStr(store::emi::kPostOfficeDir, 255, "N:\\POSTA");
    });
    // A share is mapped as network drive N, so the directory lies on the network.
    win::AddShare("SERVER", "DATA", root_.path() / "share");
    ASSERT_EQ(win::MapNetworkDrive('N', "\\\\SERVER\\DATA"), 0);
    // No users were added, and the opening still ends with 186 on the network directory.
    EXPECT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 186);
    // The drive and share are removed so later tests see no drive N.
    win::UnmapNetworkDrive('N');
    win::RemoveShare("SERVER", "DATA");
}

TEST_F(SessionTest, LocalConfigurationOfTheSessionUserAndOfOthers) {
    MakeOffice(kLan);
    AddUsers({{"NOVAK", "00001A2B", ""}}, {"TAJNE"});
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    std::uint8_t* rec = nullptr;
    // The session user's local configuration comes as a block of kLocalConfigSize bytes, which the
    // caller holds until FreeUserLocalConfig.
    ASSERT_TRUE(store::DoGetUserLocalConfiguration(&rec));
    common::RecordWriter(std::span<std::uint8_t>(rec, store::kLocalConfigSize)).U16(store::lek::kPop3, 3);
    // The record is written back with the POP3 field set to 3, and freeing sets the pointer to
    // null.
    ASSERT_TRUE(store::DoSetUserLocalConfiguration(rec));
    store::FreeUserLocalConfig(&rec);
    EXPECT_EQ(rec, nullptr);
    // MVYX.LEK in the mailbox has exactly the record's size.
    EXPECT_EQ(testsupport::ReadFile(base_ / "POSTA" / "00001A2B" / "MVYX.LEK").size(), store::kLocalConfigSize);

    store::LocalConfiguration other{};
    // Reading by identifier finds the same file and the value 3.
    ASSERT_TRUE(store::ReadUserLocalConfigurationById(other, "00001A2B"));
    EXPECT_EQ(common::RecordView(other).U16(store::lek::kPop3), 3);
    // A post box lives under the post-box directory.
    store::LocalConfiguration box = store::DefaultLocalConfiguration();
    common::RecordWriter(box).U16(store::lek::kPop3, 1);
    // S0000001 is read from SCHRANKY, not POSTA: the value 1 written there comes back.
    fs::create_directories(base_ / "SCHRANKY" / "S0000001");
    ASSERT_TRUE(store::WriteLocalConfigurationIn((base_ / "SCHRANKY" / "S0000001").string() + "/", box));
    ASSERT_TRUE(store::ReadUserLocalConfigurationById(other, "S0000001"));
    EXPECT_EQ(common::RecordView(other).U16(store::lek::kPop3), 1);
    // Anything but an identifier touches no file.
    testsupport::WriteFile(base_ / "POSTA" / "MVYX.LEK", std::string(store::kLocalConfigSize, '\x07'));
    // The refused identifiers are a parent step, a path into POSTA, seven digits instead of eight,
    // and eight characters with a slash.
    for (const char* bad : {"..", "../POSTA", "0000001", "0000/A2B"}) {
        EXPECT_FALSE(store::ReadUserLocalConfigurationById(other, bad)) << bad;
        // The marker still reads 16, not the 0x0707 that two decoy bytes would give, so the decoy
        // was never read.
        EXPECT_EQ(common::RecordView(other).U16(store::lek::kMarker), 16) << bad;
    }
    store::DoneMailVyx();
}

TEST_F(SessionTest, NetOfficeChecksTheBinderyAndTheNetUserList) {
    // The office lies on volume VOL of the NetWare server SRV.
    const fs::path volume = root_.path() / "vol";
    // The office lies on the share's volume and is saved through the UNC path below.
    fs::create_directories(volume / "OFFICE" / "POSTA");
    win::AddShare("SRV", "VOL", volume);
    const std::string dir = "\\\\SRV\\VOL\\OFFICE";
    OfficeOptions options;
    options.mailType = 0;
    auto rec = OfficeFixture::NewRecord(base_, options);
    // The post office directory is written in server/volume:path form.
    common::RecordWriter(rec).ShortStr(store::emi::kPostOfficeDir, 255, "SRV/VOL:OFFICE\\POSTA");
    wmcore::SetMailType(0);
    ASSERT_EQ(store::DoSaveEMIConfiguration(rec, true, false, dir), 0);
    OfficeFixture::Reset();

    // Server SRV's bindery holds object ids, passwords and one full name, and NOVAK (0x1A2B) is
    // logged on to it.
    auto& srv = wmcore::Network().netWareServers["SRV"];
    srv.binderyUsers = {{"NOVAK", 0x1A2B}, {"DVORAK", 0x1A2C}};
    srv.passwords = {{"NOVAK", "tajne"}, {"DVORAK", "heslo"}};
    srv.fullNames = {{"NOVAK", "Jan Novák"}};
    srv.loggedUser = 0x1A2B;
    wmcore::Network().loggedOnUser = "NOVAK";
    // The NET user list names NOVAK only (fields through the administration's scrambler).
    std::string usr(256, '\0');
    // Each NET user list entry is 256 bytes: a 49-byte name field at offset 0 and a 9-byte
    // identifier field at offset 49, each a length byte followed by text.
    std::uint8_t name[49] = {5, 'N', 'O', 'V', 'A', 'K'}, id[9] = {8, '0', '0', '0', '0', '1', 'A', '2', 'B'};
    adminlib::ScrambleField(name);
    adminlib::ScrambleField(id);
    // Only the length byte and text of each scrambled field are copied: 6 bytes of name and 9 of
    // identifier.
    usr.replace(0, 6, reinterpret_cast<const char*>(name), 6);
    usr.replace(49, 9, reinterpret_cast<const char*>(id), 9);
    testsupport::WriteFile(volume / "OFFICE" / "MVYX.USR", usr);

    // The bindery refuses an unknown name with 3 and a wrong password with 4; DVORAK is in the
    // bindery with the right password but not in MVYX.USR.
    EXPECT_EQ(store::InitMailVyx(dir, "svoboda", "x"), 3);
    EXPECT_EQ(store::InitMailVyx(dir, "novak", "spatne"), 4);
    EXPECT_EQ(store::InitMailVyx(dir, "dvorak", "heslo"), 158);  // not in the NET user list
    // The session identifier is the bindery object id, and the mailbox is created on the volume.
    ASSERT_EQ(store::InitMailVyx(dir, "novak", "tajne"), 0);
    store::MyUserInfo info;
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.userId, 0x1A2Bu);
    EXPECT_EQ(info.fullName, "Jan Novák");  // the bindery's full name
    EXPECT_TRUE(fs::is_directory(volume / "OFFICE" / "POSTA" / "00001A2B"));
    store::DoneMailVyx();
    // The logged-on NetWare user opens without a password.
    ASSERT_EQ(store::InitMailVyxLoggedUser(dir), 0);
    // The logged-on object 0x1A2B resolves to NOVAK.
    ASSERT_EQ(store::GetMyUserInfo(info), 0);
    EXPECT_EQ(info.loginName, "NOVAK");
    store::DoneMailVyx();
    // The supervisor is not looked up in the NET user list.
    srv.binderyUsers["SUPERVISOR"] = 1;
    // SUPERVISOR, as object 1, opens with his bindery password even though MVYX.USR has no entry
    // for him.
    srv.passwords["SUPERVISOR"] = "root";
    EXPECT_EQ(store::InitMailVyx(dir, "supervisor", "root"), 0);
    store::DoneMailVyx();
    // The network's SUPERVISOR opening as the logged-on user gets full rights whatever his object id.
    srv.binderyUsers["SUPERVISOR"] = 0x77;
    // SUPERVISOR is now object 0x77 and the one logged on; a second 256-byte entry with identifier
    // 00000077 and an empty name follows NOVAK's in MVYX.USR.
    srv.loggedUser = 0x77;
    wmcore::Network().loggedOnUser = "SUPERVISOR";
    std::uint8_t superId[9] = {8, '0', '0', '0', '0', '0', '0', '7', '7'};
    adminlib::ScrambleField(superId);
    std::string second(256, '\0');
    second.replace(49, 9, reinterpret_cast<const char*>(superId), 9);
    testsupport::WriteFile(volume / "OFFICE" / "MVYX.USR", usr + second);
    ASSERT_EQ(store::InitMailVyxLoggedUser(dir), 0);
    // GetMailRights reports 1 for this opening.
    EXPECT_EQ(store::GetMailRights(), 1u);
    store::DoneMailVyx();
    // Nobody logged on to the server: only a logged-on NetWare user may start.
    srv.loggedUser.reset();
    // With no one logged on to SRV, NOVAK is refused with 7 even with his right password.
    EXPECT_EQ(store::InitMailVyx(dir, "novak", "tajne"), 7);
    // The share is removed again.
    win::RemoveShare("SRV", "VOL");
}

TEST_F(SessionTest, OwnPasswordCheckTraceAndIdentifiers) {
    MakeOffice(kLan);
    AddUsers({{"NOVAK", "00001A2B", ""}}, {"TAJNE"});
    // The office is opened without a session for the direct password check.
    ASSERT_EQ(OfficeFixture::Open(base_), 0);
    // The trace file ZERORUR.ERR is created empty before LoadDebugLog, which switches the trace on
    // when the file exists.
    const fs::path trace = wmcore::HostPath("C:\\ZERORUR.ERR");
    fs::create_directories(trace.parent_path());
    testsupport::WriteFile(trace, "");
    store::LoadDebugLog();
    bool accepted = false;
    EXPECT_EQ(store::VerifyPassword2("00001A2B", "tajne", accepted), 0);  // typed in lower case
    EXPECT_TRUE(accepted);
    // The check logs its start, the identifier, the association lookup result 138 and the line
    // Zkousime v HESu, but no END line on this path.
    const std::string log = testsupport::ReadFile(trace);
    EXPECT_NE(log.find("VerifyPassword2 - START -"), std::string::npos);
    EXPECT_NE(log.find("UserID: 00001A2B"), std::string::npos);
    EXPECT_NE(log.find("GetUserNDSNTInfo: 138"), std::string::npos);
    EXPECT_NE(log.find("Zkousime v HESu"), std::string::npos);
    EXPECT_EQ(log.find("VerifyPassword2 - END -"), std::string::npos);
    // An identifier that is no identifier never becomes a path.
    testsupport::WriteFile(base_ / "POSTA" / "x" / "MVYX.HES", "");
    // An identifier with a path step gets 4, the same as a wrong password, and clears accepted,
    // even though an empty MVYX.HES exists under POSTA/x.
    EXPECT_EQ(store::VerifyOwnPassword("../x", "tajne", accepted), 4);
    EXPECT_FALSE(accepted);
    // The file is removed before LoadDebugLog, so the reload turns the trace off.
    fs::remove(trace);
    store::LoadDebugLog();  // the trace off again for the other tests of this process
}

TEST_F(SessionTest, InternetAddressOfAUserGetsTheOfficeDomain) {
    MakeOffice(kLan);
    AddUsers({{"NOVAK", "00001A2B", ""}, {"DVORAK", "00000002", ""}}, {"TAJNE", ""});
    ASSERT_EQ(OfficeFixture::Open(base_), 0);
    // The office's internet domain is firma.cz.
    ASSERT_EQ(OfficeFixture::WriteInternetDomain("firma.cz"), 0);
    // Alias lists are NUL-separated texts. The explicit lengths keep the embedded NULs and include
    // the literal's own final NUL, so each list ends in two NULs: 9+1+14+1+1 = 26.
    ASSERT_EQ(wmcore::wmSetAliasList("00001A2B", std::string("jan.novak\0novak@jinde.cz\0", 26).c_str()), 0);
    ASSERT_EQ(wmcore::wmSetAliasList("00000002", std::string("dvorak@firma.cz\0", 17).c_str()), 0);
    OfficeFixture::Reset();
    ASSERT_EQ(store::InitMailVyx(Dir(), "novak", "tajne"), 0);
    // The first alias, jan.novak, has no domain and gets @firma.cz appended; DVORAK's alias
    // already has the domain and stays as it is; a user with no aliases gets only @firma.cz.
    EXPECT_EQ(store::GetUserInternetAddress("00001A2B"), "jan.novak@firma.cz");
    EXPECT_EQ(store::GetUserInternetAddress("00000002"), "dvorak@firma.cz");
    EXPECT_EQ(store::GetUserInternetAddress("00000099"), "@firma.cz");
    // The cached table of primary addresses, by exact identifier.
    EXPECT_EQ(store::RefreshPrimaryAliases(), 0);
    EXPECT_EQ(store::PrimaryInternetAddressFromId("00001A2B"), "jan.novak@firma.cz");
    EXPECT_EQ(store::PrimaryInternetAddressFromId("00000002"), "dvorak@firma.cz");
    EXPECT_EQ(store::PrimaryInternetAddressFromId("00001a2b"), "");
    store::DisposePrimaryAliases();
    store::DoneMailVyx();
}
