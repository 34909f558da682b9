/*
 * Converts the server settings record between its fields and its fixed byte image, and sets
 * defaults and converts older layouts. A single list of offsets in VisitFields serves both
 * directions: FieldReader copies bytes into fields, and FieldWriter copies fields over a copy of
 * the stored image. Decoding keeps the bytes it read in Image, and encoding starts from them, so
 * bytes that no field covers and the tails of texts survive a round trip. OverlayServerSettings
 * combines both, to lay a shorter or older record over the current fields.
 */
#include "engine/server_settings.h"

#include <algorithm>

namespace engine {
namespace {

namespace o = settings_offset;

// Reads every field from a record.
struct FieldReader {
    // Reads from the zero-padded Image of DecodeServerSettings, so every offset below
    // kServerSettingsSize lies inside it. The overload chosen by the member's type decides how
    // many bytes are read.
    common::RecordView v;
    void Field(std::size_t off, std::int32_t& f) { f = v.I32(off); }
    void Field(std::size_t off, std::uint32_t& f) { f = v.U32(off); }
    void Field(std::size_t off, std::uint16_t& f) { f = v.U16(off); }
    void Field(std::size_t off, std::uint8_t& f) { f = v.U8(off); }
    // A matrix is taken byte for byte, all kTimeMatrixSize entries, with no check of the values.
    void Field(std::size_t off, TimeMatrix& f) {
        const auto b = v.Bytes(off, f.size());
        std::copy(b.begin(), b.end(), f.begin());
    }
    void Text(std::size_t off, std::size_t width, std::string& f) { f = v.CStr(off, width); }
};

// Writes every field over the stored bytes; a text is rewritten only when it differs from the stored one,
// so the bytes behind an unchanged text's terminator stay.
struct FieldWriter {
    // old views the stored bytes, and w writes into the image that EncodeServerSettings returns.
    common::RecordView old;
    common::RecordWriter w;
    // Numbers and matrices are always written, but a value that came from the image writes back
    // the same bytes, e.g. a ReservedB read as 7 is written as 7.
    void Field(std::size_t off, std::int32_t f) { w.I32(off, f); }
    void Field(std::size_t off, std::uint32_t f) { w.U32(off, f); }
    void Field(std::size_t off, std::uint16_t f) { w.U16(off, f); }
    void Field(std::size_t off, std::uint8_t f) { w.U8(off, f); }
    void Field(std::size_t off, const TimeMatrix& f) { w.Bytes(off, f); }
    void Text(std::size_t off, std::size_t width, const std::string& f) {
        // Example: a 256-byte SmartHost slot holding "a", its terminator and leftover bytes is
        // left untouched while the field is still "a". Only a changed text makes w.CStr write the
        // slot.
        if (old.CStr(off, width) != f) w.CStr(off, width, f);
    }
};

// S is TServerSettings when reading and const TServerSettings when writing, so one list serves
// both visitors. A new field needs a line here, an offset in settings_offset and a member whose
// type has the slot's width. The order of the lines does not matter, since every offset is
// absolute.
template <class S, class V>
void VisitFields(S& s, V& v) {
    v.Field(o::kLogToFile, s.LogToFile);
    v.Field(o::kSMTPLogEnabled, s.SMTPLogEnabled);
    v.Field(o::kReservedA, s.ReservedA);
    v.Field(o::kPOP3LogEnabled, s.POP3LogEnabled);
    v.Field(o::kDialUpLogEnabled, s.DialUpLogEnabled);
    v.Field(o::kLogFileDays, s.LogFileDays);
    v.Field(o::kUseSmartHost, s.UseSmartHost);
    // Texts pass their slot width. SmartHost's 256 bytes end exactly where DNSServer1 begins: 28 +
    // 256 = 284.
    v.Text(o::kSmartHost, o::kSmartHostSize, s.SmartHost);
    v.Field(o::kDNSServer1, s.DNSServer1);
    v.Field(o::kDNSServer2, s.DNSServer2);
    v.Field(o::kQueueScanInterval, s.QueueScanInterval);
    v.Field(o::kSendingInterval, s.SendingInterval);
    v.Field(o::kMaxTryingInterval, s.MaxTryingInterval);
    v.Field(o::kSocksServerOn, s.SocksServerOn);
    v.Field(o::kReservedB, s.ReservedB);
    v.Field(o::kDialUpOn, s.DialUpOn);
    v.Field(o::kReservedC, s.ReservedC);
    v.Field(o::kDialOnDemand, s.DialOnDemand);
    v.Field(o::kOnDemandIdleMinutes, s.OnDemandIdleMinutes);
    v.Field(o::kDialPeriodically, s.DialPeriodically);
    v.Field(o::kDialPeriodMinutes, s.DialPeriodMinutes);
    v.Field(o::kDialPeriodMinimumMinutes, s.DialPeriodMinimumMinutes);
    v.Field(o::kPermanentDialTimes, s.PermanentDialTimes);
    v.Text(o::kDialUpEntry, o::kDialUpEntrySize, s.DialUpEntry);
    v.Text(o::kDialUpUserName, o::kDialUpUserNameSize, s.DialUpUserName);
    v.Text(o::kDialUpPassword, o::kDialUpPasswordSize, s.DialUpPassword);
    v.Field(o::kSendDirect, s.SendDirect);
    v.Field(o::kLogBufferLines, s.LogBufferLines);
    v.Field(o::kReservedG, s.ReservedG);
    v.Field(o::kWWWLogEnabled, s.WWWLogEnabled);
    v.Field(o::kSMTPServerOn, s.SMTPServerOn);
    v.Field(o::kLayoutConverted, s.LayoutConverted);
    v.Field(o::kDialPermanently, s.DialPermanently);
    v.Field(o::kPeriodicDialTimes, s.PeriodicDialTimes);
    v.Field(o::kOnDemandDialTimes, s.OnDemandDialTimes);
    v.Field(o::kDialForMail, s.DialForMail);
    v.Field(o::kMailDialTimes, s.MailDialTimes);
    v.Field(o::kMailDialMinimumMessages, s.MailDialMinimumMessages);
    v.Field(o::kMailDialMaxAgeMinutes, s.MailDialMaxAgeMinutes);
    v.Field(o::kNSOn, s.NSOn);
    v.Field(o::kPOP3ServerOn, s.POP3ServerOn);
    v.Field(o::kETRNOnConnect, s.ETRNOnConnect);
    v.Field(o::kNSLogEnabled, s.NSLogEnabled);
    v.Field(o::kSMTPServerIP, s.SMTPServerIP);
    v.Field(o::kPOP3ServerIP, s.POP3ServerIP);
    v.Field(o::kDHCPServerOn, s.DHCPServerOn);
    v.Field(o::kDHCPServerIP, s.DHCPServerIP);
    v.Field(o::kRealAudioProxyOn, s.RealAudioProxyOn);
    v.Field(o::kMaxOutSMTPConnections, s.MaxOutSMTPConnections);
    v.Field(o::kUsePresetRoutes, s.UsePresetRoutes);
    v.Field(o::kConfigAdminOnly, s.ConfigAdminOnly);
    v.Text(o::kAdminUser, o::kAdminUserSize, s.AdminUser);
    v.Text(o::kAdminPassword, o::kAdminPasswordSize, s.AdminPassword);
    // SocksPort and RealAudioPort are uint16_t members, so the two-byte overloads handle 2622 and
    // 2624.
    v.Field(o::kSocksPort, s.SocksPort);
    v.Field(o::kRealAudioPort, s.RealAudioPort);
    v.Field(o::kDHCPLogEnabled, s.DHCPLogEnabled);
    v.Field(o::kReservedD, s.ReservedD);
    v.Field(o::kSMTPOptions, s.SMTPOptions);
    // ReturnToAutomaticDialUp is a uint8_t, one byte at 2638, which is why the next field starts
    // at 2639.
    v.Field(o::kReturnToAutomaticDialUp, s.ReturnToAutomaticDialUp);
    v.Field(o::kReturnToAutomaticDialUpTime, s.ReturnToAutomaticDialUpTime);
    v.Field(o::kDialForFaxes, s.DialForFaxes);
    v.Field(o::kFaxDialTimes, s.FaxDialTimes);
    v.Field(o::kFaxDialMinimumCount, s.FaxDialMinimumCount);
    v.Field(o::kFaxDialMaxAgeMinutes, s.FaxDialMaxAgeMinutes);
    v.Field(o::kNoDialForDNS, s.NoDialForDNS);
    v.Field(o::kRemoteLoginMode, s.RemoteLoginMode);
    v.Field(o::kUseIPFilterForRelay, s.UseIPFilterForRelay);
    v.Field(o::kUseVPNConnection, s.UseVPNConnection);
    v.Text(o::kVPNEntry, o::kVPNEntrySize, s.VPNEntry);
    v.Text(o::kVPNUserName, o::kVPNUserNameSize, s.VPNUserName);
    v.Text(o::kVPNPassword, o::kVPNPasswordSize, s.VPNPassword);
    v.Field(o::kRunOnConnectBatch, s.RunOnConnectBatch);
    v.Field(o::kVerifyRelayByPOP3, s.VerifyRelayByPOP3);
    v.Field(o::kVerifyRelayByPOP3Minutes, s.VerifyRelayByPOP3Minutes);
    v.Field(o::kSMTPServiceState, s.SMTPServiceState);
    v.Field(o::kProxyServiceState, s.ProxyServiceState);
    v.Field(o::kWWWServiceState, s.WWWServiceState);
    v.Field(o::kSSLWWWServiceState, s.SSLWWWServiceState);
    v.Field(o::kDHCPServiceState, s.DHCPServiceState);
    v.Field(o::kPOP3ServiceState, s.POP3ServiceState);
    v.Field(o::kLDAPServiceState, s.LDAPServiceState);
    v.Field(o::kReservedE, s.ReservedE);
    v.Text(o::kLDAPAdminDN, o::kLDAPAdminDNSize, s.LDAPAdminDN);
    v.Text(o::kLDAPAdminPassword, o::kLDAPAdminPasswordSize, s.LDAPAdminPassword);
    v.Field(o::kSendETRNPeriodically, s.SendETRNPeriodically);
    v.Field(o::kETRNIntervalMinutes, s.ETRNIntervalMinutes);
    v.Text(o::kETRNServer, o::kETRNServerSize, s.ETRNServer);
    v.Text(o::kETRNArgument, o::kETRNArgumentSize, s.ETRNArgument);
    v.Field(o::kSMTPPort, s.SMTPPort);
    v.Field(o::kPOP3Port, s.POP3Port);
    v.Field(o::kDialUpServiceState, s.DialUpServiceState);
    v.Field(o::kSSLPOP3ServerOn, s.SSLPOP3ServerOn);
    v.Field(o::kSSLPOP3ServerIP, s.SSLPOP3ServerIP);
    v.Field(o::kSSLPOP3Port, s.SSLPOP3Port);
    v.Field(o::kSSLSMTPServerOn, s.SSLSMTPServerOn);
    v.Field(o::kSSLSMTPServerIP, s.SSLSMTPServerIP);
    v.Field(o::kSSLSMTPPort, s.SSLSMTPPort);
    v.Field(o::kDialForPOP3Mail, s.DialForPOP3Mail);
    v.Field(o::kPOP3MailDialTimes, s.POP3MailDialTimes);
    v.Field(o::kProxyLogEnabled, s.ProxyLogEnabled);
    v.Field(o::kLDAPLogEnabled, s.LDAPLogEnabled);
    v.Field(o::kSMTPLogFlags, s.SMTPLogFlags);
    v.Field(o::kReservedF, s.ReservedF);
    v.Field(o::kPOP3LogFlags, s.POP3LogFlags);
    v.Field(o::kDialUpLogFlags, s.DialUpLogFlags);
    v.Field(o::kWWWLogFlags, s.WWWLogFlags);
    v.Field(o::kNSLogFlags, s.NSLogFlags);
    v.Field(o::kDHCPLogFlags, s.DHCPLogFlags);
    v.Field(o::kProxyLogFlags, s.ProxyLogFlags);
    v.Field(o::kLDAPLogFlags, s.LDAPLogFlags);
    v.Field(o::kW3CAccessLog, s.W3CAccessLog);
    v.Field(o::kW3CProxyLog, s.W3CProxyLog);
    v.Field(o::kW3CCacheLog, s.W3CCacheLog);
    v.Field(o::kAntivirusOptions, s.AntivirusOptions);
    v.Text(o::kAntivirusNotifyUser, o::kAntivirusNotifyUserSize, s.AntivirusNotifyUser);
    // The last field: 5255 + 4 = 5259 = kServerSettingsSize.
    v.Field(o::kStatFileDays, s.StatFileDays);
}

}  // namespace

// Assigning a fresh record first clears every number, matrix and text, so only the values set
// below differ from zero. Image becomes a full zero image for EncodeServerSettings to write over.
void SetDefaultSettings(TServerSettings& s, int configGroup) {
    s = TServerSettings{};
    s.Image.assign(kServerSettingsSize, 0);
    // Group 1 turns on the SMTP, name, POP3 and RealAudio proxy servers. Any other group number
    // leaves them 0.
    const bool firstGroup = configGroup == 1;
    s.LogToFile = -1;
    s.SMTPLogEnabled = -1;
    s.POP3LogEnabled = -1;
    s.DialUpLogEnabled = -1;
    s.LogFileDays = 3;
    s.QueueScanInterval = 1;
    s.SendingInterval = 10;
    s.MaxTryingInterval = 72;
    s.ReservedC = -1;
    s.DialOnDemand = -1;
    s.OnDemandIdleMinutes = 5;
    s.DialPeriodMinutes = 60;
    s.DialPeriodMinimumMinutes = 5;
    s.SendDirect = -1;
    s.LogBufferLines = 200;
    s.ReservedG = 30;
    s.WWWLogEnabled = -1;
    s.SMTPServerOn = firstGroup ? -1 : 0;
    // These dial matrices allow every half-hour of the week (1). PermanentDialTimes stays all
    // zero, which allows none.
    s.PeriodicDialTimes.fill(1);
    s.OnDemandDialTimes.fill(1);
    s.MailDialTimes.fill(1);
    s.MailDialMinimumMessages = 1;
    s.MailDialMaxAgeMinutes = 15;
    s.NSOn = firstGroup ? -1 : 0;
    s.POP3ServerOn = firstGroup ? -1 : 0;
    s.RealAudioProxyOn = firstGroup ? -1 : 0;
    s.MaxOutSMTPConnections = 4;
    s.SocksPort = 1080;
    s.RealAudioPort = 1090;
    s.DHCPLogEnabled = -1;
    s.ReservedD = 1;
    // 4 is kSMTPRelayFaxes alone.
    s.SMTPOptions = 4;
    // A one-byte field, so its on value is 1, not kOn.
    s.ReturnToAutomaticDialUp = 1;
    s.ReturnToAutomaticDialUpTime = -1;
    s.FaxDialTimes.fill(1);
    s.FaxDialMinimumCount = 1;
    s.FaxDialMaxAgeMinutes = 60;
    s.VerifyRelayByPOP3Minutes = 120;
    s.ReservedE = -1;
    s.LDAPAdminDN = "cn=admin, c=cz";
    s.ETRNIntervalMinutes = 5;
    s.SMTPPort = 25;
    s.POP3Port = 110;
    s.SSLPOP3Port = 995;
    s.SSLSMTPPort = 2525;
    // kPOP3DialUnset, so FillMissingPOP3Dialing will later copy DialForMail and MailDialTimes into
    // the POP3 fields.
    s.DialForPOP3Mail = -13;
    s.POP3MailDialTimes.fill(1);
    s.ProxyLogEnabled = -1;
    // 6 is kAVCarried2 | kAVNotifyRecipients.
    s.AntivirusOptions = 6;
    s.StatFileDays = 7;
}

TServerSettings DefaultSettings(int configGroup) {
    TServerSettings s;
    SetDefaultSettings(s, configGroup);
    return s;
}

common::Bytes EncodeServerSettings(const TServerSettings& s) {
    common::Bytes image = s.Image;
    // An empty Image, as in a default-constructed record, becomes 5259 zero bytes, so bytes that
    // no field writes stay zero.
    image.resize(kServerSettingsSize, 0);
    // A separate copy, because the writer changes image while it compares texts against the stored
    // bytes.
    const common::Bytes old = image;
    FieldWriter writer{common::RecordView(old), common::RecordWriter(image)};
    VisitFields(s, writer);
    return image;
}

TServerSettings DecodeServerSettings(std::span<const std::uint8_t> bytes) {
    TServerSettings s;
    // Longer input is cut to kServerSettingsSize and shorter input is padded with zeros. E.g. 5000
    // bytes leave AntivirusNotifyUser (5246) and StatFileDays (5255) at zero, and empty input
    // gives an all-zero record.
    s.Image.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kServerSettingsSize)));
    s.Image.resize(kServerSettingsSize, 0);
    FieldReader reader{common::RecordView(s.Image)};
    VisitFields(s, reader);
    return s;
}

void OverlayServerSettings(TServerSettings& s, std::span<const std::uint8_t> bytes) {
    // The current fields, as bytes, form the base that the new bytes are laid on.
    common::Bytes image = EncodeServerSettings(s);
    // Example: 3000 input bytes replace offsets 0 to 2999, and UseVPNConnection (3000) and every
    // later field keep their values. A field crossed by the boundary mixes both: 2000 bytes cover
    // the first 192 entries of OnDemandDialTimes (1808 to 2143) and leave the rest.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kServerSettingsSize), image.begin());
    // Decoding again also sets Image to the merged bytes, so a later encode keeps them.
    s = DecodeServerSettings(image);
}

void ConvertOlderDialUpLayout(TServerSettings& s) {
    // A non-zero LayoutConverted means the record already has the current layout. It is set at the
    // end, so a second call changes nothing.
    if (s.LayoutConverted != 0) return;
    if (IsOn(s.DialPeriodically)) {
        // The copy must come before the clear, since the older layout kept the periodic times in
        // the permanent matrix.
        s.PeriodicDialTimes = s.PermanentDialTimes;
        s.PermanentDialTimes.fill(0);
    }
    if (IsOn(s.DialUpOn)) s.DialPermanently = kOn;
    s.LayoutConverted = kOn;
}

void FillMissingPOP3Dialing(TServerSettings& s) {
    // Only the marker -13 starts the copy. A 0 or any other value is taken as a real setting.
    if (s.DialForPOP3Mail != kPOP3DialUnset) return;
    s.DialForPOP3Mail = s.DialForMail;
    s.POP3MailDialTimes = s.MailDialTimes;
}

}  // namespace engine
