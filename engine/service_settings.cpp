/*
 * Fills a TServiceSettings from the engine's live settings and from the proxy INI file, and offers
 * small edits on the result. Each Load function resets its service's Original part, fills it from
 * Engine().Settings, the engine's lists or a fresh INI snapshot, and then copies it into the
 * matching Edited part, so a later save can compare the two. LoadAllServiceSettings clears
 * everything except the session id and runs every loader in a fixed order. SetServiceState and
 * RemoveService change only Edited parts, chosen by the service name taken from a display line.
 * The FastCGI helpers pack an application into NUL-separated fields and unpack it again.
 */
#include "engine/service_settings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "compat/win/paths.h"
#include "engine/engine_state.h"
#include "engine/engine_ui.h"
#include "engine/run_state.h"
#include "engine/service_ini.h"
#include "engine/settings_blocks.h"
#include "engine/text_utils.h"
#include "outside/mailxfer/dialup.h"

namespace engine {
namespace {

// Read-only access to the engine's live settings, used by every loader below.
const TServerSettings& S() {
    return Engine().Settings;
}

bool HasBit(std::uint32_t word, std::uint32_t bit) {
    return (word & bit) != 0;
}

// The caller passes the state because the plain and SSL servers keep their states in different
// engine fields; every other value comes from the given INI section.
TWWWServerPart LoadWWWServer(const win::IniDocument& ini, std::string_view section, std::int32_t state) {
    TWWWServerPart w;
    w.State = state;
    w.Enabled = IniInt(ini, section, "www", 0) != 0;
    w.SendDir = IniText(ini, section, "SendDir", "");
    w.IndexFile = IniText(ini, section, "IndexFile", "");
    w.CgiDirectory = IniText(ini, section, "CgiDirectory", "");
    w.CgiPath = IniText(ini, section, "CgiPath", "");
    // CgiPath is held URL-encoded in the file and is decoded after reading.
    URLDecode(w.CgiPath);
    w.UserDirectory = IniText(ini, section, "UserDirectory", "");
    // Port falls back to 80 when the key is missing or is not a number; ip falls back to 0, which
    // means any address.
    w.Port = IniInt(ini, section, "Port", 80);
    w.IP = IniIP(ini, section, "ip");
    w.UseIPFilter = IniInt(ini, section, "UseIPFilter", 0) != 0;
    return w;
}

// The computer's dial-up entries: the library answers 603 while the room is too small.
void LoadDialUpEntries(TServiceSettings& s) {
    s.DialUpEntries.clear();
    s.DialUpEntryCount = 0;
    // The buffer starts with room for ten entries and doubles on each too-small answer.
    std::int32_t room = 10;
    // A library that keeps asking for more is not followed without end.
    constexpr std::int32_t kMostEntries = 1 << 16;
    try {
        for (;;) {
            // Each entry has a fixed, zero-filled slot. count goes in as the room and is read back
            // afterwards as the number of entries.
            std::vector<char> slots(static_cast<std::size_t>(room) * kDialUpEntrySlotSize, '\0');
            std::int32_t count = room;
            const int result = mailxfer::GetDialUpEntries(slots.data(), count);
            if (result == -1) {
                // -1 marks dial-up as unsupported and leaves the entry list empty.
                RunState().DialUpSupported = false;
                return;
            }
            if (result == mailxfer::kDialUpBufferTooSmall) {
                // Room grows 10, 20, 40 and so on; once it has reached 81920 (ten doubled thirteen
                // times), a further too-small answer is handled like an out-of-memory error.
                if (room >= kMostEntries) throw std::bad_alloc();
                room *= 2;
                continue;
            }
            // Any other nonzero answer leaves the list empty and shows no message.
            if (result != 0) return;
            // Clamping keeps a count outside 0..room from reading beyond the buffer.
            count = std::clamp<std::int32_t>(count, 0, room);
            for (std::int32_t i = 0; i < count; ++i) {
                const char* slot = slots.data() + static_cast<std::size_t>(i) * kDialUpEntrySlotSize;
                // The length is bounded to one less than the slot size, so a slot with no NUL
                // still yields a capped name.
                s.DialUpEntries.emplace_back(slot, strnlen(slot, kDialUpEntrySlotSize - 1));
            }
            s.DialUpEntryCount = count;
            return;
        }
    } catch (const std::bad_alloc&) {
        s.DialUpEntries.clear();
        s.DialUpEntryCount = 0;
        // Both the size cap and a real allocation failure end here, with an empty list and a
        // message to the user.
        Ui().ShowError("Není dost paměti pro získání seznamu konfigurovaných dial-up připojení.");
    }
}

}  // namespace

// Fallback cipher names, used when the INI lists none; the vector is built once, on first call.
const std::vector<std::string>& BuiltInCipherNames() {
    static const std::vector<std::string> names{
        "NULL-MD5",    "IDEA-CBC-MD5", "DES-CBC-MD5", "DES-CBC3-SHA",    "RC4-MD5",     "RC2-CBC-MD5",
        "DES-CBC-SHA", "DES-CFB-M1",   "EXP-RC4-MD5", "EXP-RC2-CBC-MD5", "DES-CBC3-MD5"};
    return names;
}

void LoadDHCPSettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    TDHCPServicePart& d = s.DHCPOriginal;
    d = {};
    d.State = S().DHCPServiceState;
    d.DHCPServerOn = S().DHCPServerOn;
    d.DHCPServerIP = S().DHCPServerIP;
    // The file holds the lease in seconds, and integer division turns it into minutes. For
    // example, the default 86400 gives 1440; 90 gives 1, and the remainder is dropped.
    d.LeaseMinutes = IniInt(ini, "dhcp", "defexpirationtime", 86400) / 60;
    ReadDHCPConfig(d.Config);
    d.LogEnabled = S().DHCPLogEnabled;
    d.LogFlags = S().DHCPLogFlags;
    s.DHCPEdited = d;
}

void LoadWWWSettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    TWWWServicePart& w = s.WWWOriginal;
    w = {};
    // wwwserver0 is the plain server; wwwserver1, read below, is the SSL server, and each takes
    // its own engine state.
    w.Server = LoadWWWServer(ini, "wwwserver0", S().WWWServiceState);
    w.LogEnabled = S().WWWLogEnabled;
    w.LogFlags = S().WWWLogFlags;
    w.W3CAccessLog = S().W3CAccessLog;
    ReadWWWIPFilter(w.IPFilter);
    s.WWWEdited = w;
    s.SSLWWWOriginal = LoadWWWServer(ini, "wwwserver1", S().SSLWWWServiceState);
    s.SSLWWWEdited = s.SSLWWWOriginal;
}

void LoadLDAPSettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    TLDAPServicePart& l = s.LDAPOriginal;
    l = {};
    l.State = S().LDAPServiceState;
    // The kept value wins whatever the state: the plain key is 0 while the service is off.
    l.LDAPPort = IniInt(ini, "ldap", "portx", -1);
    if (l.LDAPPort == -1) l.LDAPPort = IniInt(ini, "ldap", "port", 389);
    l.LDAPIP = IniIP(ini, "ldap", "ip");
    l.LDAPAdminDN = S().LDAPAdminDN;
    l.LDAPAdminPassword = S().LDAPAdminPassword;
    l.LogEnabled = S().LDAPLogEnabled;
    l.LogFlags = S().LDAPLogFlags;
    s.LDAPEdited = l;
}

void LoadSMTPSettings(TServiceSettings& s) {
    const TServerSettings& g = S();
    TSMTPServicePart& m = s.SMTPOriginal;
    m = {};
    m.State = g.SMTPServiceState;
    m.SMTPServerOn = IsOn(g.SMTPServerOn);
    m.UseSmartHost = IsOn(g.UseSmartHost);
    m.SMTPServerIP = g.SMTPServerIP;
    m.SmartHost = g.SmartHost;
    // SendingOn and RelayForOwnUsersOnly are stored inverted: a set kSMTPDoNotSendQueue bit means
    // sending is off, and a set kSMTPRelayForAll bit means relaying for everyone.
    m.SendingOn = !HasBit(g.SMTPOptions, kSMTPDoNotSendQueue);
    m.DNSServer1 = g.DNSServer1;
    m.DNSServer2 = g.DNSServer2;
    m.SendingInterval = g.SendingInterval;
    m.MaxTryingInterval = g.MaxTryingInterval;
    m.UseIPFilterForRelay = g.UseIPFilterForRelay;
    m.RelayFaxes = HasBit(g.SMTPOptions, kSMTPRelayFaxes);
    m.VerifyRelayByPOP3 = g.VerifyRelayByPOP3;
    m.AcceptInvalidLocalAddresses = HasBit(g.SMTPOptions, kSMTPAcceptInvalidLocal);
    m.ETRNOnConnect = IsOn(g.ETRNOnConnect);
    m.SendETRNPeriodically = g.SendETRNPeriodically;
    m.ETRNIntervalMinutes = g.ETRNIntervalMinutes;
    m.ETRNServer = g.ETRNServer;
    m.ETRNArgument = g.ETRNArgument;
    m.RelayForOwnUsersOnly = !HasBit(g.SMTPOptions, kSMTPRelayForAll);
    m.MaxOutSMTPConnections = g.MaxOutSMTPConnections;
    m.UsePresetRoutes = IsOn(g.UsePresetRoutes);
    // The route list comes from the engine's list, not from Settings.
    m.RouteList = Engine().PresetRoutes;
    m.SMTPPort = g.SMTPPort;
    m.RejectBlankSender = HasBit(g.SMTPOptions, kSMTPRejectBlankSender);
    ReadAntispamList(m.AntispamList);
    m.SSLSMTPServerOn = g.SSLSMTPServerOn;
    m.SSLSMTPServerIP = g.SSLSMTPServerIP;
    m.SSLSMTPPort = g.SSLSMTPPort;
    m.OptionBit6 = HasBit(g.SMTPOptions, kSMTPCarried40);
    m.UseRBL = HasBit(g.SMTPOptions, kSMTPCheckAntispamList);
    m.LogEnabled = g.SMTPLogEnabled;
    m.LogFlags = g.SMTPLogFlags;
    ReadRelayIPFilter(m.RelayIPFilter);
    s.SMTPEdited = m;
}

void LoadPOP3Settings(TServiceSettings& s) {
    const TServerSettings& g = S();
    TPOP3ServicePart& p = s.POP3Original;
    p = {};
    p.State = g.POP3ServiceState;
    p.POP3ServerOn = IsOn(g.POP3ServerOn);
    p.POP3ServerIP = g.POP3ServerIP;
    p.POP3Port = g.POP3Port;
    {
        // The account list is copied under the lock that Commit also takes when replacing it.
        std::lock_guard lock(POP3AccountsLock());
        p.Accounts = Engine().POP3Accounts;
    }
    p.SSLPOP3ServerOn = IsOn(g.SSLPOP3ServerOn);
    p.SSLPOP3ServerIP = g.SSLPOP3ServerIP;
    p.SSLPOP3Port = g.SSLPOP3Port;
    p.LogEnabled = g.POP3LogEnabled;
    p.LogFlags = g.POP3LogFlags;
    s.POP3Edited = p;
}

void LoadProxySettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    const TServerSettings& g = S();
    TProxyServicePart& p = s.ProxyOriginal;
    p = {};
    p.State = g.ProxyServiceState;
    // Only a running proxy reads the plain twin keys; any other state, such as off or removed,
    // prefers the kept "x" keys.
    const bool on = p.State == kServiceOn;
    // > 0 means that both 0 and a negative value turn the HTTP proxy off.
    p.HTTPProxyOn = IniTwinInt(ini, "wwwserver0", "proxy", 1, on) > 0;
    p.SocksServerOn = IsOn(g.SocksServerOn);
    p.SocksPort = g.SocksPort;
    p.NSOn = IsOn(g.NSOn);
    p.NoDialForDNS = IsOn(g.NoDialForDNS);
    p.RealAudioProxyOn = IsOn(g.RealAudioProxyOn);
    p.RealAudioPort = g.RealAudioPort;
    p.FTPPort = IniTwinInt(ini, "Proxy", "FTPPort", 21, on);
    p.TelnetPort = IniTwinInt(ini, "Proxy", "TelnetPort", 23, on);
    p.Anonymous = IniInt(ini, "Proxy", "Anonymous", 1);
    p.Net2PhonePort = IniTwinInt(ini, "Net2Phone", "Port", 0, on);
    p.HTTPPort = IniInt(ini, "Proxy", "HTTPPort", 0);
    // The "?" default tells a missing wwwserver0 key apart from one set to empty; only a missing
    // key falls back to the Proxy section's value.
    p.ForwardHost = IniText(ini, "wwwserver0", "ForwardHost", "?");
    if (p.ForwardHost == "?") p.ForwardHost = IniText(ini, "Proxy", "ForwardHost", "");
    p.CacheOn = IniInt(ini, "wwwserver0", "cache", 0) != 0;
    p.CachePath = IniText(ini, "Cache", "CachePath", "");
    p.CacheTidy = IniInt(ini, "Cache", "Tidy", 60);
    p.CacheSize = IniInt(ini, "Cache", "Size", 2048);
    p.CacheExpire = IniInt(ini, "Cache", "Expire", 24);
    p.CacheStrict = IniInt(ini, "Cache", "Strict", 0) != 0;
    p.CacheQuery = IniInt(ini, "Cache", "Query", 0) != 0;
    p.CacheControl = IniInt(ini, "Cache", "cachecontrol", 0) != 0;
    p.AccessList = Engine().ProxyAccessList;
    ReadURLBlackList(p.ForbiddenURLs);
    ReadMappingList(p.MappingList);
    p.LogEnabled = g.ProxyLogEnabled;
    p.LogFlags = g.ProxyLogFlags;
    p.NSLogEnabled = g.NSLogEnabled;
    p.NSLogFlags = g.NSLogFlags;
    p.W3CProxyLog = g.W3CProxyLog;
    p.W3CCacheLog = g.W3CCacheLog;
    s.ProxyEdited = p;
}

void LoadDialUpSettings(TServiceSettings& s) {
    const TServerSettings& g = S();
    TDialUpServicePart& d = s.DialUpOriginal;
    d = {};
    d.State = g.DialUpServiceState;
    d.DialOnDemand = g.DialOnDemand;
    d.OnDemandIdleMinutes = g.OnDemandIdleMinutes;
    d.DialPeriodically = g.DialPeriodically;
    d.DialPermanently = g.DialPermanently;
    d.DialPeriodMinutes = g.DialPeriodMinutes;
    d.DialPeriodMinimumMinutes = g.DialPeriodMinimumMinutes;
    d.DialForMail = g.DialForMail;
    d.MailDialMinimumMessages = g.MailDialMinimumMessages;
    d.MailDialMaxAgeMinutes = g.MailDialMaxAgeMinutes;
    d.DialUpUserName = g.DialUpUserName;
    d.DialUpPassword = g.DialUpPassword;
    d.DialForFaxes = g.DialForFaxes;
    d.FaxDialMinimumCount = g.FaxDialMinimumCount;
    d.FaxDialMaxAgeMinutes = g.FaxDialMaxAgeMinutes;
    d.DialForPOP3Mail = g.DialForPOP3Mail;
    d.PermanentDialTimes = g.PermanentDialTimes;
    d.PeriodicDialTimes = g.PeriodicDialTimes;
    d.OnDemandDialTimes = g.OnDemandDialTimes;
    d.MailDialTimes = g.MailDialTimes;
    d.POP3MailDialTimes = g.POP3MailDialTimes;
    d.FaxDialTimes = g.FaxDialTimes;
    d.DialUpEntry = g.DialUpEntry;
    // The engine's flags are stored here as kOn or kOff, like the part's other on/off fields.
    d.UseVPNConnection = g.UseVPNConnection ? kOn : kOff;
    d.VPNEntry = g.VPNEntry;
    d.VPNUserName = g.VPNUserName;
    d.VPNPassword = g.VPNPassword;
    d.RunOnConnectBatch = g.RunOnConnectBatch ? kOn : kOff;
    d.LogEnabled = g.DialUpLogEnabled;
    d.LogFlags = g.DialUpLogFlags;
    s.DialUpEdited = d;
    // The computer's dial-up entries go into fields of s after DialUpEdited is filled, so they are
    // not part of the Original/Edited pair.
    LoadDialUpEntries(s);
}

void LoadSSLSettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    TSSLServicePart& l = s.SSLOriginal;
    l = {};
    l.Verify = IniInt(ini, "ssleay", "Verify", 0);
    l.Version = IniInt(ini, "ssleay", "Version", 0);
    l.NoTmpRSA = IniInt(ini, "ssleay", "no_tmp_rsa", 0);
    l.NoCert = IniInt(ini, "ssleay", "nocert", 0);
    l.Bugs = IniInt(ini, "ssleay", "bugs", 0);
    l.Cert = IniText(ini, "ssleay", "cert", "");
    l.Key = IniText(ini, "ssleay", "key", "");
    l.CAPath = IniText(ini, "ssleay", "CAPath", "");
    l.CAFile = IniText(ini, "ssleay", "CAFile", "");
    l.Cipher = IniText(ini, "ssleay", "cipher", "");
    s.SSLEdited = l;
    s.CipherList.clear();
    // Reads Cipher0, Cipher1 and so on, and stops at the first key that is missing or empty. For
    // example, Cipher0 and Cipher2 without Cipher1 yields only Cipher0.
    for (int i = 0;; ++i) {
        std::string name = IniText(ini, "ssleay", "Cipher" + std::to_string(i), "");
        if (name.empty()) break;
        s.CipherList.push_back(std::move(name));
    }
    // An INI with no cipher keys falls back to the built-in names.
    if (s.CipherList.empty()) s.CipherList = BuiltInCipherNames();
}

void LoadFastCGISettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    s.FastCGIOriginal.clear();
    // Any section whose name starts with APPCLASS, in any case, is an application; one without an
    // AppClass value is skipped.
    for (const std::string& section : ini.Sections()) {
        if (!IsAppClassSection(section)) continue;
        const std::string appClass = IniText(ini, section, "AppClass", "");
        if (appClass.empty()) continue;
        std::string initVars = IniText(ini, section, "InitVars", "");
        URLDecode(initVars);
        // Role falls back to 1, and InitVars is URL-decoded before packing.
        s.FastCGIOriginal.push_back(MakeFastCGIApplication(
            appClass, IniText(ini, section, "Region", ""), IniText(ini, section, "BindPath", ""),
            IniText(ini, section, "AppPath", ""), IniInt(ini, section, "Role", 1), initVars));
    }
    s.FastCGIEdited = s.FastCGIOriginal;
}

void LoadGeneralSettings(TServiceSettings& s) {
    const win::IniDocument ini = LoadProxyIni();
    const TServerSettings& g = S();
    TGeneralServicePart& p = s.GeneralOriginal;
    p = {};
    p.LogFileDays = g.LogFileDays;
    p.LogBufferLines = g.LogBufferLines;
    p.LogToFile = IsOn(g.LogToFile);
    p.RemoteControl = IniInt(ini, "main", "remotecontrol", 1);
    p.LocalFTP = IniInt(ini, "main", "localftp", 0);
    p.LocalFTPPort = IniInt(ini, "main", "localftpport", 0);
    p.UseIPFilterRMC = IniInt(ini, "main", "useipfilterrmc", 1);
    p.RemoteLoginMode = g.RemoteLoginMode;
    p.ConfigAdminOnly = IsOn(g.ConfigAdminOnly);
    p.AntivirusOptions = static_cast<std::int32_t>(g.AntivirusOptions);
    p.AntivirusNotifyUser = g.AntivirusNotifyUser;
    p.StatFileDays = g.StatFileDays;
    s.GeneralEdited = p;
}

int LoadAllServiceSettings(TServiceSettings& s) {
    // Clearing first leaves no values from an earlier load; each loader then fills its own parts.
    ClearServiceSettings(s);
    LoadDHCPSettings(s);
    LoadWWWSettings(s);
    LoadLDAPSettings(s);
    LoadSMTPSettings(s);
    LoadPOP3Settings(s);
    LoadProxySettings(s);
    LoadDialUpSettings(s);
    LoadSSLSettings(s);
    LoadFastCGISettings(s);
    LoadGeneralSettings(s);
    // The result is always 0.
    return 0;
}

void ClearServiceSettings(TServiceSettings& s) {
    // The session id survives the reset; every other field goes back to its default.
    const std::uint32_t id = s.SessionId;
    s = TServiceSettings{};
    s.SessionId = id;
}

void FreeServiceSettings(std::unique_ptr<TServiceSettings>& s) {
    s.reset();
}

std::string GetServiceKey(std::string_view line) {
    // A line that starts with "SSL WWW" yields that two-word key; any other line yields its word
    // at index 1 from GetWord.
    if (line.substr(0, 7) == "SSL WWW") return "SSL WWW";
    return GetWord(line, 1);
}

void SetServiceState(TServiceSettings& s, std::string_view line, bool on) {
    const std::string key = GetServiceKey(line);
    const std::int32_t state = on ? kServiceOn : kServiceOff;
    // Any other key, "SSL WWW" included, leaves the settings unchanged.
    if (key == "DHCP") {
        s.DHCPEdited.State = state;
        s.DHCPEdited.DHCPServerOn = on ? kOn : kOff;
    } else if (key == "WWW") {
        s.WWWEdited.Server.State = state;
        // Turning WWW off disables both servers. Turning it on enables the plain server only when
        // neither server is enabled, so a setup where only SSL is enabled stays as it is.
        if (!on) {
            s.WWWEdited.Server.Enabled = false;
            s.SSLWWWEdited.Enabled = false;
        } else if (!s.WWWEdited.Server.Enabled && !s.SSLWWWEdited.Enabled) {
            s.WWWEdited.Server.Enabled = true;
        }
    } else if (key == "LDAP") {
        s.LDAPEdited.State = state;
    } else if (key == "SMTP") {
        s.SMTPEdited.State = state;
    } else if (key == "POP3") {
        s.POP3Edited.State = state;
    } else if (key == "PROXY") {
        s.ProxyEdited.State = state;
    } else if (key == "DIAL-UP") {
        s.DialUpEdited.State = state;
    }
}

void RemoveService(TServiceSettings& s, std::string_view line) {
    const std::string key = GetServiceKey(line);
    if (key == "DHCP") {
        // Removing DHCP also switches its server flag off, like turning the service off.
        s.DHCPEdited.State = kServiceRemoved;
        s.DHCPEdited.DHCPServerOn = kOff;
    } else if (key == "WWW") {
        s.WWWEdited.Server.State = kServiceRemoved;
        // Removing WWW disables both the plain and the SSL server.
        s.WWWEdited.Server.Enabled = false;
        s.SSLWWWEdited.Enabled = false;
    } else if (key == "LDAP") {
        s.LDAPEdited.State = kServiceRemoved;
    } else if (key == "SMTP") {
        s.SMTPEdited.State = kServiceRemoved;
    } else if (key == "POP3") {
        s.POP3Edited.State = kServiceRemoved;
    } else if (key == "PROXY") {
        s.ProxyEdited.State = kServiceRemoved;
    } else if (key == "DIAL-UP") {
        s.DialUpEdited.State = kServiceRemoved;
    }
}

bool SSLCertExists(std::string_view path) {
    std::string file(path);
    // "?" asks for the certificate named in the INI's ssleay section.
    if (file == "?") file = IniText(LoadProxyIni(), "ssleay", "cert", "");
    // An empty name gives false without touching the disk.
    return !file.empty() && win::FileExists(file);
}

FastCGIApplication MakeFastCGIApplication(std::string_view appClass, std::string_view region,
                                          std::string_view bindPath, std::string_view appPath, int role,
                                          std::string_view initVars) {
    std::string app;
    // Each of the four text fields is followed by a NUL, then the role as decimal text and the
    // init variables, each also followed by a NUL. When no field contains a NUL, the result holds
    // exactly six NULs.
    for (std::string_view field : {appClass, region, bindPath, appPath}) {
        app += field;
        app.push_back('\0');
    }
    app += std::to_string(role);
    app.push_back('\0');
    app += initVars;
    app.push_back('\0');
    return app;
}

std::vector<std::string> SplitFastCGIApplication(std::string_view app) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    // Always yields six fields. Once no NUL remains, the rest of the text becomes one field and
    // any fields still missing are empty; for example, "a\0b" gives "a", "b" and four empty
    // strings.
    while (fields.size() < 6) {
        const std::size_t end = app.find('\0', pos);
        if (end == std::string_view::npos) {
            fields.emplace_back(app.substr(std::min(pos, app.size())));
            pos = app.size();
        } else {
            fields.emplace_back(app.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    return fields;
}

}  // namespace engine
