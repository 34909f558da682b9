/*
 * Checks the 5259-byte server settings record field by field against kRows, a table giving every
 * field's name, offset, size, kind, group 1 default and a sample change. The table proves that the
 * fields tile the record without gaps and that DefaultSettings writes each default at its offset
 * in groups 1 and 2. It also proves that each field's change touches only its own bytes and
 * survives decoding. Further tests show that bytes no field changed are written back as read, that
 * older records are converted or partly overlaid, and that a derived value falls back to its
 * default.
 */
#include "engine/server_settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace engine {
namespace {

using common::Bytes;

// Selects how a row's default is checked. kNumber reads size little-endian bytes, kText compares
// the text and then expects zeros to the end of its room, and kMatrix expects every byte to equal
// the default.
enum class Kind { kNumber, kText, kMatrix };

// The record's fields as the settings file defines them: name, offset, size, default (for group 1) and a
// change that must touch only the field's own bytes.
struct Row {
    // Field name, used only in failure traces.
    const char* name;
    // Byte offset in the record. The rows are in offset order, and each starts where the previous
    // one ends.
    std::size_t offset;
    // Width in bytes: 1, 2 or 4 for numbers, the full room for texts, and 336 for matrices.
    std::size_t size;
    Kind kind;
    const char* defaultValue;  // "g1": -1 in group 1, 0 elsewhere
    // Sets the field to 0x5A or "Zz", or for a matrix sets its last cell, 335, to 0x5A. No default
    // equals these, so the encoding has to differ.
    std::function<void(TServerSettings&)> change;
};

// Offsets are packed with no padding. After the two 41-byte admin texts, SocksPort starts at 2622,
// and the 1-byte ReturnToAutomaticDialUp leaves the next 4-byte field at the odd offset 2639. Each
// 336-byte matrix holds 7 days of 48 half-hour slots.
const Row kRows[] = {
    {"LogToFile", 0, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.LogToFile = 0x5A; }},
    {"SMTPLogEnabled", 4, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.SMTPLogEnabled = 0x5A; }},
    {"ReservedA", 8, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.ReservedA = 0x5A; }},
    {"POP3LogEnabled", 12, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.POP3LogEnabled = 0x5A; }},
    {"DialUpLogEnabled", 16, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.DialUpLogEnabled = 0x5A; }},
    {"LogFileDays", 20, 4, Kind::kNumber, "3", [](TServerSettings& s) { s.LogFileDays = 0x5A; }},
    {"UseSmartHost", 24, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.UseSmartHost = 0x5A; }},
    {"SmartHost", 28, 256, Kind::kText, "", [](TServerSettings& s) { s.SmartHost = "Zz"; }},
    {"DNSServer1", 284, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DNSServer1 = 0x5A; }},
    {"DNSServer2", 288, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DNSServer2 = 0x5A; }},
    {"QueueScanInterval", 292, 4, Kind::kNumber, "1", [](TServerSettings& s) { s.QueueScanInterval = 0x5A; }},
    {"SendingInterval", 296, 4, Kind::kNumber, "10", [](TServerSettings& s) { s.SendingInterval = 0x5A; }},
    {"MaxTryingInterval", 300, 4, Kind::kNumber, "72", [](TServerSettings& s) { s.MaxTryingInterval = 0x5A; }},
    {"SocksServerOn", 304, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SocksServerOn = 0x5A; }},
    {"ReservedB", 308, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.ReservedB = 0x5A; }},
    {"DialUpOn", 312, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DialUpOn = 0x5A; }},
    {"ReservedC", 316, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.ReservedC = 0x5A; }},
    {"DialOnDemand", 320, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.DialOnDemand = 0x5A; }},
    {"OnDemandIdleMinutes", 324, 4, Kind::kNumber, "5", [](TServerSettings& s) { s.OnDemandIdleMinutes = 0x5A; }},
    {"DialPeriodically", 328, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DialPeriodically = 0x5A; }},
    {"DialPeriodMinutes", 332, 4, Kind::kNumber, "60", [](TServerSettings& s) { s.DialPeriodMinutes = 0x5A; }},
    {"DialPeriodMinimumMinutes", 336, 4, Kind::kNumber, "5", [](TServerSettings& s) { s.DialPeriodMinimumMinutes = 0x5A; }},
    {"PermanentDialTimes", 340, 336, Kind::kMatrix, "0", [](TServerSettings& s) { s.PermanentDialTimes[335] = 0x5A; }},
    {"DialUpEntry", 676, 256, Kind::kText, "", [](TServerSettings& s) { s.DialUpEntry = "Zz"; }},
    {"DialUpUserName", 932, 256, Kind::kText, "", [](TServerSettings& s) { s.DialUpUserName = "Zz"; }},
    {"DialUpPassword", 1188, 256, Kind::kText, "", [](TServerSettings& s) { s.DialUpPassword = "Zz"; }},
    {"SendDirect", 1444, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.SendDirect = 0x5A; }},
    {"LogBufferLines", 1448, 4, Kind::kNumber, "200", [](TServerSettings& s) { s.LogBufferLines = 0x5A; }},
    {"ReservedG", 1452, 4, Kind::kNumber, "30", [](TServerSettings& s) { s.ReservedG = 0x5A; }},
    {"WWWLogEnabled", 1456, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.WWWLogEnabled = 0x5A; }},
    {"SMTPServerOn", 1460, 4, Kind::kNumber, "g1", [](TServerSettings& s) { s.SMTPServerOn = 0x5A; }},
    {"LayoutConverted", 1464, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.LayoutConverted = 0x5A; }},
    {"DialPermanently", 1468, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DialPermanently = 0x5A; }},
    {"PeriodicDialTimes", 1472, 336, Kind::kMatrix, "1", [](TServerSettings& s) { s.PeriodicDialTimes[335] = 0x5A; }},
    {"OnDemandDialTimes", 1808, 336, Kind::kMatrix, "1", [](TServerSettings& s) { s.OnDemandDialTimes[335] = 0x5A; }},
    {"DialForMail", 2144, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DialForMail = 0x5A; }},
    {"MailDialTimes", 2148, 336, Kind::kMatrix, "1", [](TServerSettings& s) { s.MailDialTimes[335] = 0x5A; }},
    {"MailDialMinimumMessages", 2484, 4, Kind::kNumber, "1", [](TServerSettings& s) { s.MailDialMinimumMessages = 0x5A; }},
    {"MailDialMaxAgeMinutes", 2488, 4, Kind::kNumber, "15", [](TServerSettings& s) { s.MailDialMaxAgeMinutes = 0x5A; }},
    {"NSOn", 2492, 4, Kind::kNumber, "g1", [](TServerSettings& s) { s.NSOn = 0x5A; }},
    {"POP3ServerOn", 2496, 4, Kind::kNumber, "g1", [](TServerSettings& s) { s.POP3ServerOn = 0x5A; }},
    {"ETRNOnConnect", 2500, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.ETRNOnConnect = 0x5A; }},
    {"NSLogEnabled", 2504, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.NSLogEnabled = 0x5A; }},
    {"SMTPServerIP", 2508, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SMTPServerIP = 0x5A; }},
    {"POP3ServerIP", 2512, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.POP3ServerIP = 0x5A; }},
    {"DHCPServerOn", 2516, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DHCPServerOn = 0x5A; }},
    {"DHCPServerIP", 2520, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DHCPServerIP = 0x5A; }},
    {"RealAudioProxyOn", 2524, 4, Kind::kNumber, "g1", [](TServerSettings& s) { s.RealAudioProxyOn = 0x5A; }},
    {"MaxOutSMTPConnections", 2528, 4, Kind::kNumber, "4", [](TServerSettings& s) { s.MaxOutSMTPConnections = 0x5A; }},
    {"UsePresetRoutes", 2532, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.UsePresetRoutes = 0x5A; }},
    {"ConfigAdminOnly", 2536, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.ConfigAdminOnly = 0x5A; }},
    {"AdminUser", 2540, 41, Kind::kText, "", [](TServerSettings& s) { s.AdminUser = "Zz"; }},
    {"AdminPassword", 2581, 41, Kind::kText, "", [](TServerSettings& s) { s.AdminPassword = "Zz"; }},
    {"SocksPort", 2622, 2, Kind::kNumber, "1080", [](TServerSettings& s) { s.SocksPort = 0x5A; }},
    {"RealAudioPort", 2624, 2, Kind::kNumber, "1090", [](TServerSettings& s) { s.RealAudioPort = 0x5A; }},
    {"DHCPLogEnabled", 2626, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.DHCPLogEnabled = 0x5A; }},
    {"ReservedD", 2630, 4, Kind::kNumber, "1", [](TServerSettings& s) { s.ReservedD = 0x5A; }},
    {"SMTPOptions", 2634, 4, Kind::kNumber, "4", [](TServerSettings& s) { s.SMTPOptions = 0x5A; }},
    {"ReturnToAutomaticDialUp", 2638, 1, Kind::kNumber, "1", [](TServerSettings& s) { s.ReturnToAutomaticDialUp = 0x5A; }},
    {"ReturnToAutomaticDialUpTime", 2639, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.ReturnToAutomaticDialUpTime = 0x5A; }},
    {"DialForFaxes", 2643, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DialForFaxes = 0x5A; }},
    {"FaxDialTimes", 2647, 336, Kind::kMatrix, "1", [](TServerSettings& s) { s.FaxDialTimes[335] = 0x5A; }},
    {"FaxDialMinimumCount", 2983, 4, Kind::kNumber, "1", [](TServerSettings& s) { s.FaxDialMinimumCount = 0x5A; }},
    {"FaxDialMaxAgeMinutes", 2987, 4, Kind::kNumber, "60", [](TServerSettings& s) { s.FaxDialMaxAgeMinutes = 0x5A; }},
    {"NoDialForDNS", 2991, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.NoDialForDNS = 0x5A; }},
    {"RemoteLoginMode", 2995, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.RemoteLoginMode = 0x5A; }},
    {"UseIPFilterForRelay", 2999, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.UseIPFilterForRelay = 0x5A; }},
    {"UseVPNConnection", 3000, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.UseVPNConnection = 0x5A; }},
    {"VPNEntry", 3001, 256, Kind::kText, "", [](TServerSettings& s) { s.VPNEntry = "Zz"; }},
    {"VPNUserName", 3257, 256, Kind::kText, "", [](TServerSettings& s) { s.VPNUserName = "Zz"; }},
    {"VPNPassword", 3513, 256, Kind::kText, "", [](TServerSettings& s) { s.VPNPassword = "Zz"; }},
    {"RunOnConnectBatch", 3769, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.RunOnConnectBatch = 0x5A; }},
    {"VerifyRelayByPOP3", 3770, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.VerifyRelayByPOP3 = 0x5A; }},
    {"VerifyRelayByPOP3Minutes", 3771, 4, Kind::kNumber, "120", [](TServerSettings& s) { s.VerifyRelayByPOP3Minutes = 0x5A; }},
    {"SMTPServiceState", 3775, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SMTPServiceState = 0x5A; }},
    {"ProxyServiceState", 3779, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.ProxyServiceState = 0x5A; }},
    {"WWWServiceState", 3783, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.WWWServiceState = 0x5A; }},
    {"SSLWWWServiceState", 3787, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SSLWWWServiceState = 0x5A; }},
    {"DHCPServiceState", 3791, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DHCPServiceState = 0x5A; }},
    {"POP3ServiceState", 3795, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.POP3ServiceState = 0x5A; }},
    {"LDAPServiceState", 3799, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.LDAPServiceState = 0x5A; }},
    {"ReservedE", 3803, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.ReservedE = 0x5A; }},
    {"LDAPAdminDN", 3807, 261, Kind::kText, "cn=admin, c=cz", [](TServerSettings& s) { s.LDAPAdminDN = "Zz"; }},
    {"LDAPAdminPassword", 4068, 261, Kind::kText, "", [](TServerSettings& s) { s.LDAPAdminPassword = "Zz"; }},
    {"SendETRNPeriodically", 4329, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.SendETRNPeriodically = 0x5A; }},
    {"ETRNIntervalMinutes", 4330, 4, Kind::kNumber, "5", [](TServerSettings& s) { s.ETRNIntervalMinutes = 0x5A; }},
    {"ETRNServer", 4334, 256, Kind::kText, "", [](TServerSettings& s) { s.ETRNServer = "Zz"; }},
    {"ETRNArgument", 4590, 256, Kind::kText, "", [](TServerSettings& s) { s.ETRNArgument = "Zz"; }},
    {"SMTPPort", 4846, 4, Kind::kNumber, "25", [](TServerSettings& s) { s.SMTPPort = 0x5A; }},
    {"POP3Port", 4850, 4, Kind::kNumber, "110", [](TServerSettings& s) { s.POP3Port = 0x5A; }},
    {"DialUpServiceState", 4854, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.DialUpServiceState = 0x5A; }},
    {"SSLPOP3ServerOn", 4858, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SSLPOP3ServerOn = 0x5A; }},
    {"SSLPOP3ServerIP", 4862, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SSLPOP3ServerIP = 0x5A; }},
    {"SSLPOP3Port", 4866, 4, Kind::kNumber, "995", [](TServerSettings& s) { s.SSLPOP3Port = 0x5A; }},
    {"SSLSMTPServerOn", 4870, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SSLSMTPServerOn = 0x5A; }},
    {"SSLSMTPServerIP", 4874, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.SSLSMTPServerIP = 0x5A; }},
    {"SSLSMTPPort", 4878, 4, Kind::kNumber, "2525", [](TServerSettings& s) { s.SSLSMTPPort = 0x5A; }},
    {"DialForPOP3Mail", 4882, 4, Kind::kNumber, "-13", [](TServerSettings& s) { s.DialForPOP3Mail = 0x5A; }},
    {"POP3MailDialTimes", 4886, 336, Kind::kMatrix, "1", [](TServerSettings& s) { s.POP3MailDialTimes[335] = 0x5A; }},
    {"ProxyLogEnabled", 5222, 4, Kind::kNumber, "-1", [](TServerSettings& s) { s.ProxyLogEnabled = 0x5A; }},
    {"LDAPLogEnabled", 5226, 4, Kind::kNumber, "0", [](TServerSettings& s) { s.LDAPLogEnabled = 0x5A; }},
    {"SMTPLogFlags", 5230, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.SMTPLogFlags = 0x5A; }},
    {"ReservedF", 5231, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.ReservedF = 0x5A; }},
    {"POP3LogFlags", 5232, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.POP3LogFlags = 0x5A; }},
    {"DialUpLogFlags", 5233, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.DialUpLogFlags = 0x5A; }},
    {"WWWLogFlags", 5234, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.WWWLogFlags = 0x5A; }},
    {"NSLogFlags", 5235, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.NSLogFlags = 0x5A; }},
    {"DHCPLogFlags", 5236, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.DHCPLogFlags = 0x5A; }},
    {"ProxyLogFlags", 5237, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.ProxyLogFlags = 0x5A; }},
    {"LDAPLogFlags", 5238, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.LDAPLogFlags = 0x5A; }},
    {"W3CAccessLog", 5239, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.W3CAccessLog = 0x5A; }},
    {"W3CProxyLog", 5240, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.W3CProxyLog = 0x5A; }},
    {"W3CCacheLog", 5241, 1, Kind::kNumber, "0", [](TServerSettings& s) { s.W3CCacheLog = 0x5A; }},
    {"AntivirusOptions", 5242, 4, Kind::kNumber, "6", [](TServerSettings& s) { s.AntivirusOptions = 0x5A; }},
    {"AntivirusNotifyUser", 5246, 9, Kind::kText, "", [](TServerSettings& s) { s.AntivirusNotifyUser = "Zz"; }},
    {"StatFileDays", 5255, 4, Kind::kNumber, "7", [](TServerSettings& s) { s.StatFileDays = 0x5A; }},
};

// Reads size bytes little-endian. A 4-byte value is sign-extended through int32, so FF FF FF FF
// reads as -1 and matches a -1 default. 1- and 2-byte values come back unsigned, which fits their
// defaults, all of which are 0 or above.
std::int64_t ReadNumber(const Bytes& b, std::size_t off, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t{b[off + i]} << (8 * i);
    if (size == 4) return static_cast<std::int32_t>(v);
    return static_cast<std::int64_t>(v);
}

// Walks the rows while tracking where the previous one ended, so a gap or overlap fails at that
// row. The last end must be the record size 5259, which an encoded default-constructed record also
// has.
TEST(ServerSettings, RowsCoverTheWholeRecord) {
    std::size_t next = 0;
    for (const Row& r : kRows) {
        EXPECT_EQ(r.offset, next) << r.name;
        next = r.offset + r.size;
    }
    EXPECT_EQ(next, kServerSettingsSize);
    EXPECT_EQ(kServerSettingsSize, 5259u);
    EXPECT_EQ(EncodeServerSettings(TServerSettings{}).size(), 5259u);
}

TEST(ServerSettings, DefaultsAtTheirOffsetsInGroupOneAndTwo) {
    for (int group : {1, 2}) {
        const Bytes img = EncodeServerSettings(DefaultSettings(group));
        for (const Row& r : kRows) {
            SCOPED_TRACE(std::string(r.name) + " group " + std::to_string(group));
            const std::string dv = r.defaultValue;
            switch (r.kind) {
            case Kind::kNumber: {
                // "g1" becomes -1 in group 1 and 0 in group 2, and any other default is parsed by
                // stoll, so "1080" compares as 1080.
                const std::int64_t want = dv == "g1" ? (group == 1 ? -1 : 0) : std::stoll(dv);
                EXPECT_EQ(ReadNumber(img, r.offset, r.size), want);
                break;
            }
            case Kind::kText:
                // A text default is compared over its own length, and every byte after it up to
                // the room's end must be zero. For example, "cn=admin, c=cz" leaves 261 - 14 = 247
                // zero bytes.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[r.offset]), dv.size()), dv);
                for (std::size_t i = dv.size(); i < r.size; ++i) ASSERT_EQ(img[r.offset + i], 0) << i;
                break;
            case Kind::kMatrix:
                // Every byte of a matrix must equal the row's default, which is 0 for
                // PermanentDialTimes and 1 for the others.
                for (std::size_t i = 0; i < r.size; ++i) ASSERT_EQ(img[r.offset + i], std::stoi(dv)) << i;
                break;
            }
        }
    }
    // The four servers on by default only in group 1.
    const Bytes g1 = EncodeServerSettings(DefaultSettings(1));
    const Bytes g2 = EncodeServerSettings(DefaultSettings(2));
    // Offset 1460 is SMTPServerOn in kRows, so group 1 stores -1 there and group 2 stores 0.
    EXPECT_EQ(ReadNumber(g1, 1460, 4), -1);
    EXPECT_EQ(ReadNumber(g2, 1460, 4), 0);
}

TEST(ServerSettings, EachFieldChangesOnlyItsOwnBytes) {
    const TServerSettings base = DefaultSettings(1);
    const Bytes before = EncodeServerSettings(base);
    // Each row's change is applied to the group 1 defaults. Every differing byte must fall inside
    // that row's range and at least one must differ. Decoding and then re-encoding the changed
    // image must give the same bytes.
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        TServerSettings s = base;
        r.change(s);
        const Bytes after = EncodeServerSettings(s);
        bool changed = false;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i]) continue;
            changed = true;
            // ASSERT ends the test at the first byte outside the field's range.
            ASSERT_TRUE(i >= r.offset && i < r.offset + r.size) << "byte " << i;
        }
        EXPECT_TRUE(changed);
        // And it reads back.
        const TServerSettings back = DecodeServerSettings(after);
        EXPECT_EQ(EncodeServerSettings(back), after);
    }
}

TEST(ServerSettings, UnchangedBytesSurviveARoundTrip) {
    // A record written by hand: a flag stored as 1, bytes behind a text's terminator, text in Windows-1250.
    Bytes img = EncodeServerSettings(DefaultSettings(1));
    img[304] = 1;                         // SocksServerOn as 1, not -1
    // sizeof host - 1 leaves out the array's final NUL but keeps the embedded one. That puts 22
    // bytes at 28 to 49: the 13-character host, its terminator, and old-tail behind it.
    const char host[] = "smtp.firma.cz\0old-tail";
    std::copy(host, host + sizeof host - 1, img.begin() + 28);
    img[676] = 0xE8;                      // "č" in DialUpEntry
    TServerSettings s = DecodeServerSettings(img);
    EXPECT_TRUE(IsOn(s.SocksServerOn));
    EXPECT_EQ(s.SmartHost, "smtp.firma.cz");
    EXPECT_EQ(s.DialUpEntry, "č");
    s.SMTPPort = 2500;
    Bytes out = EncodeServerSettings(s);
    // Only SMTPPort's bytes 4846 to 4849 may differ. The flag stays 1 rather than -1 and the text
    // tail is written back, so unchanged fields keep their stored bytes.
    for (std::size_t i = 0; i < img.size(); ++i) {
        if (i >= 4846 && i < 4850) continue;
        ASSERT_EQ(out[i], img[i]) << "byte " << i;
    }
    EXPECT_EQ(ReadNumber(out, 4846, 4), 2500);
    // A changed text is written whole, its room cleared behind it.
    s.SmartHost = "relay";
    out = EncodeServerSettings(s);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[28]), 6), std::string("relay\0", 6));
    for (std::size_t i = 34; i < 284; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(ServerSettings, ConversionsOfOlderRecords) {
    TServerSettings s = DefaultSettings(1);
    s.LayoutConverted = 0;
    s.DialPeriodically = kOn;
    s.DialUpOn = kOn;
    s.PermanentDialTimes.fill(0);
    s.PermanentDialTimes[TimeMatrixIndex(0, 8, 30)] = 1;  // Monday 8:30
    // With LayoutConverted 0 and both DialUpOn and DialPeriodically on, the permanent matrix
    // replaces the periodic one and is then cleared. DialPermanently is set and the record is
    // marked converted. Monday 8:30 is slot 8 × 2 + 1 = 17 of day 0. PeriodicDialTimes[0], which
    // is 1 by default, becomes 0, so the matrix is copied rather than merged.
    ConvertOlderDialUpLayout(s);
    EXPECT_EQ(s.PeriodicDialTimes[48 * 0 + 17], 1);
    EXPECT_EQ(s.PeriodicDialTimes[0], 0);
    for (auto b : s.PermanentDialTimes) ASSERT_EQ(b, 0);
    EXPECT_EQ(s.DialPermanently, kOn);
    EXPECT_EQ(s.LayoutConverted, kOn);
    // Converted once: a second pass changes nothing.
    s.PermanentDialTimes[5] = 1;
    ConvertOlderDialUpLayout(s);
    EXPECT_EQ(s.PermanentDialTimes[5], 1);

    TServerSettings p = DefaultSettings(1);
    p.DialForMail = kOn;
    p.MailDialTimes.fill(0);
    p.MailDialTimes[TimeMatrixIndex(6, 23, 59)] = 1;  // Sunday 23:30
    // Starting from the group 1 default of DialForPOP3Mail, the mail dialing is taken over into
    // the POP3 fields: the switch becomes on and the matrix becomes a copy.
    FillMissingPOP3Dialing(p);
    EXPECT_EQ(p.DialForPOP3Mail, kOn);
    EXPECT_EQ(p.POP3MailDialTimes, p.MailDialTimes);
    // 6 × 48 + 23 × 2 + 1 = 335, the last cell of the matrix.
    EXPECT_EQ(TimeMatrixIndex(6, 23, 59), 335u);

    TServerSettings v = DefaultSettings(1);
    v.VerifyRelayByPOP3Minutes = 0;
    // A VerifyRelayByPOP3Minutes of 0 falls back to 120, the field's default.
    EXPECT_EQ(EffectiveVerifyRelayMinutes(v), 120);
}

TEST(ServerSettings, ShortRecordFillsOnlyItsFront) {
    TServerSettings s = DefaultSettings(1);
    Bytes older(4000, 0);
    // Only as many bytes as the older record has are copied. LogToFile at offset 0 takes the zero,
    // while SMTPPort at 4846, AntivirusOptions at 5242 and StatFileDays at 5255 lie beyond 4000
    // and keep their group 1 defaults.
    OverlayServerSettings(s, older);
    EXPECT_EQ(s.LogToFile, 0);          // inside the 4000 bytes
    EXPECT_EQ(s.SMTPPort, 25);          // behind them: kept
    EXPECT_EQ(s.StatFileDays, 7);
    EXPECT_EQ(s.AntivirusOptions, 6u);
}

}  // namespace
}  // namespace engine
