/*
 * Tests the local configuration record that is kept in MVYX.LEK. The tests cover its default bytes
 * and field offsets, and the way four separate flag words are gathered into one flag set and
 * scattered back. They also cover reading and writing with repairs of an out-of-range count or a
 * short file, and the send defaults taken from MVYX.INI. Further tests cover which user ids are
 * valid and how a fax signature is installed into MVYX.PDP under a key derived from a password.
 * Every *In function is given the directory as a string with a trailing separator, as Dir
 * produces.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "store/fax_signature_key.h"
#include "store/local_config.h"
#include "store/utilities.h"
#include "outside/wmcore/file_coding.h"

using namespace store;
using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;

namespace {

// Appending an empty component gives the directory followed by its separator.
std::string Dir(const TempRoot& root) { return (root.path() / "").string(); }

// Copies the record into a string, so two whole records compare and print as one value.
std::string Bytes(const LocalConfiguration& rec) { return std::string(rec.begin(), rec.end()); }

// Builds a fax file that starts with the fax marker and is padded with 0x5A bytes up to size.
[[maybe_unused]] std::string FaxFileOf(std::size_t size) {
    std::string data = "FAXVYX3.00";
    data.resize(size, '\x5A');
    return data;
}

}  // namespace

TEST(LocalConfiguration, DefaultsAndLayout) {
    const LocalConfiguration d = DefaultLocalConfiguration();
    common::RecordView v(d);
    EXPECT_EQ(v.U16(0), 16);
    EXPECT_EQ(v.U8(2), 0);
    EXPECT_EQ(v.U16(44), 10);
    EXPECT_EQ(v.U16(46), 0x26);
    EXPECT_EQ(v.U16(50), 15);
    EXPECT_EQ(v.ShortStr(159, 79), "GWREMOTE.EXE /S");
    EXPECT_EQ(v.U8(239), 1);
    EXPECT_EQ(v.U16(240), 0);
    EXPECT_EQ(v.U16(242), 4);
    EXPECT_EQ(v.U16(246), 3);
    // Nothing else is set.
    std::size_t nonZero = 0;
    for (auto b : d) nonZero += b != 0;
    // The pinned fields account for all 23 bytes: one non-zero byte each for 16, 10, 0x26, 15, 1,
    // 4 and 3, plus 16 bytes for the command string's length byte and its 15 characters.
    EXPECT_EQ(nonZero, 23u);
}

TEST(LocalConfiguration, PermissionBitsAsOneFlagSet) {
    LocalConfiguration rec = DefaultLocalConfiguration();
    // Defaults: sending, password required, remote user does not exist; the put-aside letter.
    EXPECT_EQ(LocalConfigFlags(rec), LCCanSend | LCOnlyPassword | LCRemoteUserNotExists | LCCanDeactiveMessage);
    // The flags live in four words at offsets 46, 50, 244 and 250, and each is read only through
    // the bits that belong to the set.
    common::RecordWriter(rec).U16(46, 0x0080 | 0x0041);  // a bit outside the set stays
    common::RecordWriter(rec).U16(50, 0x0007);
    common::RecordWriter(rec).U16(244, 0x0003);
    common::RecordWriter(rec).U16(250, 0x0002);
    EXPECT_EQ(LocalConfigFlags(rec), LCCanRead | LCVoiceEnabled | LCPOP3CanRead | LCPOP3LocalInetName | LCNewClient);
    SetLocalConfigFlags(rec, LCCanDelete | LCCanDeactiveMessage | LCOnlyServerAccess);
    const common::RecordView v(rec);
    // Setting the flags rewrites only the bits in the set. At offset 46, 0x0080 survives while
    // 0x41 becomes 0x10, 50 becomes 0x0F, 244 is cleared and 250 becomes 1.
    EXPECT_EQ(v.U16(46), 0x0080 | 0x0010);
    EXPECT_EQ(v.U16(50), 0x000F);
    EXPECT_EQ(v.U16(244), 0);
    EXPECT_EQ(v.U16(250), 0x0001);
    // Reading the flags back gives exactly what was set, so the mapping round-trips.
    EXPECT_EQ(LocalConfigFlags(rec), LCCanDelete | LCCanDeactiveMessage | LCOnlyServerAccess);
}

TEST(LocalConfiguration, ReadWriteAndRepairs) {
    TempRoot root;
    const std::string dir = Dir(root);
    // Missing file: defaults.
    EXPECT_EQ(Bytes(ReadLocalConfigurationIn(dir)), Bytes(DefaultLocalConfiguration()));

    LocalConfiguration rec = DefaultLocalConfiguration();
    common::RecordWriter w(rec);
    w.ShortStr(lek::kOwnFax, 20, "+420 222 333 444");
    w.U16(lek::kCount, 0x8005);
    ASSERT_TRUE(WriteLocalConfigurationIn(dir, rec));
    // The file holds exactly one record of kLocalConfigSize bytes.
    EXPECT_EQ(ReadFile(root / "MVYX.LEK").size(), kLocalConfigSize);
    EXPECT_EQ(Bytes(ReadLocalConfigurationIn(dir)), Bytes(rec));  // 0x8005 stays: low bits 5

    w.U16(lek::kCount, 12000);
    ASSERT_TRUE(WriteLocalConfigurationIn(dir, rec));
    // A count of 12000 is out of range, so the read repairs it to 10.
    EXPECT_EQ(common::RecordView(ReadLocalConfigurationIn(dir)).U16(lek::kCount), 10);
    w.U16(lek::kCount, 0x8000 | 12000);
    ASSERT_TRUE(WriteLocalConfigurationIn(dir, rec));
    // With the high bit set and the low bits out of range, the whole word is still replaced by 10.
    EXPECT_EQ(common::RecordView(ReadLocalConfigurationIn(dir)).U16(lek::kCount), 10);

    // 305 bytes: defaults.
    WriteFile(root / "MVYX.LEK", Bytes(rec).substr(0, 305));
    // A truncated file is not read in part: the whole record falls back to the defaults.
    EXPECT_EQ(Bytes(ReadLocalConfigurationIn(dir)), Bytes(DefaultLocalConfiguration()));
}

TEST(LocalConfiguration, SendDefaultsOfUserIni) {
    TempRoot root;
    const std::string dir = Dir(root);
    // Builds an INI image: the declared size as a little-endian word at 0, the version's length at
    // 2 followed by its text, and the two send values 7 and 1 at 569 and 571 when the image is
    // large enough.
    auto ini = [](std::uint16_t declared, std::size_t size, std::string_view version) {
        std::string b(size, '\0');
        b[0] = static_cast<char>(declared & 0xFF);
        b[1] = static_cast<char>(declared >> 8);
        b[2] = static_cast<char>(version.size());
        b.replace(3, version.size(), version);
        if (size >= 573) {
            b[569] = 7;
            b[571] = 1;
        }
        return b;
    };
    struct Case {
        std::uint16_t declared;
        std::size_t size;
        std::string version;
        std::uint16_t first, second;
    } cases[] = {
        {591, 591, "2.00", 7, 1}, {577, 577, "1.00", 7, 1}, {686, 686, "2.00", 7, 1}, {595, 595, "1.00", 7, 1},
        {591, 600, "2.00", 2, 0},  // size disagrees
        {600, 600, "2.00", 2, 0},  // not a known record size
        {591, 591, "3.00", 2, 0},  // unknown version
    };
    // Without MVYX.INI, the first send default is 2.
    EXPECT_EQ(ReadSendDefaultsIn(dir).first, 2);  // no file
    for (const auto& c : cases) {
        WriteFile(root / "MVYX.INI", ini(c.declared, c.size, c.version));
        const SendDefaults d = ReadSendDefaultsIn(dir);
        // The values are taken only when the declared size equals the file size and names one of
        // the record sizes accepted here with its version; otherwise the defaults are 2 and 0.
        EXPECT_EQ(d.first, c.first) << c.declared << "/" << c.size << "/" << c.version;
        EXPECT_EQ(d.second, c.second) << c.declared << "/" << c.size << "/" << c.version;
    }
}

TEST(LocalConfiguration, UserIdsThatMayNameDirectories) {
    // An id is accepted only with exactly eight characters, the first a hex digit or 'S' and the
    // rest hex digits in either case. Dots, slashes and backslashes are therefore rejected, and
    // the id can safely name a directory.
    for (auto ok : {"00000001", "00001A2B", "S1234ABC", "0000ffff"}) EXPECT_TRUE(IsValidUserId(ok)) << ok;
    for (auto bad : {"", "0000001", "000000001", "..\\..\\x", "0000000G", "S..\\ABCD", "S/234567", "T1234567"})
        EXPECT_FALSE(IsValidUserId(bad)) << bad;
}

TEST(FaxSignature, InstallsUpTo64000BytesAndRefusesMore) {
    TempRoot root;
    const std::string dir = Dir(root);
    WriteFile(root / "PODPIS.FAX", FaxFileOf(64000));
    WriteFile(root / "VELKY.FAX", FaxFileOf(64001));
    // One byte over the 64000 limit is refused with 172 before anything is written.
    EXPECT_EQ(InstallFaxSignatureIn(dir, (root / "VELKY.FAX").string(), "heslo123"), 172);
    EXPECT_FALSE(std::filesystem::exists(root / "MVYX.PDP"));
    ASSERT_EQ(InstallFaxSignatureIn(dir, (root / "PODPIS.FAX").string(), "heslo123"), 0);
    const std::string pdp = ReadFile(root / "MVYX.PDP");
    // MVYX.PDP holds a 19-byte header followed by the scrambled picture, so its size is 19 +
    // 64000.
    ASSERT_EQ(pdp.size(), 19u + 64000u);
    // Byte 10 of the header is a check byte of the upper-cased password.
    EXPECT_EQ(static_cast<std::uint8_t>(pdp[10]), SignatureCheckByte("HESLO123"));
    // The body unscrambles to the picture with the upper-cased password's key.
    std::vector<std::uint8_t> body(pdp.begin() + 19, pdp.end());
    UnscrambleSignature(DeriveSignatureKey("HESLO123"), body);
    EXPECT_EQ(std::string(body.begin(), body.end()), FaxFileOf(64000));
    // The files are written plainly whatever the office's coding.
    EXPECT_EQ(wmcore::wmGetFileCodingA(), wmcore::kCodingOff);
    EXPECT_EQ(wmcore::wmGetFileCodingB(), wmcore::kCodingOff);
}

TEST(FaxSignature, PasswordCaseDoesNotMatter) {
    TempRoot root;
    const std::string dir = Dir(root);
    WriteFile(root / "PODPIS.FAX", FaxFileOf(500));
    ASSERT_EQ(InstallFaxSignatureIn(dir, (root / "PODPIS.FAX").string(), "Žlutý kůň"), 0);
    const std::string a = ReadFile(root / "MVYX.PDP");
    ASSERT_EQ(InstallFaxSignatureIn(dir, (root / "PODPIS.FAX").string(), "žLUTÝ KŮŇ"), 0);
    const std::string b = ReadFile(root / "MVYX.PDP");
    // Upper-casing covers the accented letters too, so both spellings give the same check byte and
    // the same scrambled body.
    EXPECT_EQ(a[10], b[10]);
    EXPECT_EQ(a.substr(19), b.substr(19));
    // The body on disk differs from the picture, so it was scrambled.
    EXPECT_NE(a.substr(19), FaxFileOf(500));
}

TEST(FaxSignature, Refusals) {
    TempRoot root;
    const std::string dir = Dir(root);
    WriteFile(root / "PRAZDNY.FAX", "");
    WriteFile(root / "OBRAZ.XYZ", "abc");
    WriteFile(root / "OBRAZ.PCX", "abc");
    const auto at = [&](const char* n) { return (root / n).string(); };
    // An empty file with a six-character password is refused with 168.
    EXPECT_EQ(InstallFaxSignatureIn(dir, at("PRAZDNY.FAX"), "kratke"), 168);
    // A five-character password gives 171 even though the file is also empty, so the password is
    // checked first.
    EXPECT_EQ(InstallFaxSignatureIn(dir, at("PRAZDNY.FAX"), "kratk"), 171);
    // A missing source file gives 138.
    EXPECT_EQ(InstallFaxSignatureIn(dir, at("NENI.FAX"), "heslo123"), 138);
    // An extension that is neither a fax nor a known picture gives 176.
    EXPECT_EQ(InstallFaxSignatureIn(dir, at("OBRAZ.XYZ"), "heslo123"), 176);
    // Pictures need the fax conversion, which is not available here.
    EXPECT_EQ(InstallFaxSignatureIn(dir, at("OBRAZ.PCX"), "heslo123"), 173);
    // None of the refusals leaves a signature file behind.
    EXPECT_FALSE(std::filesystem::exists(root / "MVYX.PDP"));
}

TEST(FaxSignature, ConvertedPictureIsInstalledAndItsFaxFileRemoved) {
    TempRoot root;
    const std::string dir = Dir(root);
    WriteFile(root / "OBRAZ.PCX", "pcx data");
    std::string seenSource, seenTarget;
    // The converter is given the picture and a target path; it writes a 300-byte fax there and
    // returns 0 for success.
    SetSignatureFaxConverter([&](const std::string& src, const std::string& fax) {
        seenSource = src;
        seenTarget = fax;
        WriteFile(fax, FaxFileOf(300));
        return 0;
    });
    EXPECT_EQ(InstallFaxSignatureIn(dir, (root / "OBRAZ.PCX").string(), "heslo123"), 0);
    // The converter is cleared at once, so later tests get the refusal with 173 again.
    SetSignatureFaxConverter(nullptr);
    // The target is the picture's path with the .FAX extension.
    EXPECT_EQ(seenTarget, (root / "OBRAZ.FAX").string());
    EXPECT_FALSE(std::filesystem::exists(root / "OBRAZ.FAX"));
    // The intermediate fax file is deleted, and its 300 bytes are installed behind the 19-byte
    // header: 319.
    EXPECT_EQ(ReadFile(root / "MVYX.PDP").size(), 319u);
}

TEST(FaxSignature, RepeatedLettersStillGiveAWorkingKey) {
    const SignatureKey k = DeriveSignatureKey("AAAAAA");
    // text[0] holds the key's length, here 6.
    EXPECT_EQ(k.text[0], 6);
    // Repeated letters were made to differ before they were summed: A, B, C, D, E, F.
    EXPECT_EQ(k.start, static_cast<std::uint8_t>(65 + 66 + 67 + 68 + 69 + 70));
    std::set<std::uint8_t> distinct(k.text.begin() + 1, k.text.end());
    EXPECT_GT(distinct.size(), 1u);
    // Changing only the last letter changes the key text.
    EXPECT_NE(DeriveSignatureKey("AAAAAB").text, k.text);
    std::vector<std::uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    auto copy = data;
    ScrambleSignature(k, copy);
    EXPECT_NE(copy, data);
    UnscrambleSignature(k, copy);
    // Unscrambling with the same key restores all 100 bytes, whose values follow i * 7.
    EXPECT_EQ(copy, data);
}
