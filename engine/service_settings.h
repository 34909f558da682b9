#pragma once
// The editable copy of the server's internet-service settings. Every editor (the expert configuration,
// each web-administration session) works on a TServiceSettings, never on the engine's live settings:
// each service part is held twice, as loaded (Original) and as edited (Edited), so that saving can tell
// field by field what changed and apply only that (service_settings_save.h).
//
// Values come from the engine's server settings and list blocks and from the proxy services' INI file
// (proxy_ini.h). Texts are UTF-8; list buffers keep the stored Windows-1250 bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.h"
#include "engine/list_blocks.h"
#include "engine/server_settings.h"

namespace engine {

struct TSMTPServicePart {
    std::int32_t State = 0;
    bool SMTPServerOn = false;
    bool UseSmartHost = false;
    std::uint32_t SMTPServerIP = 0;
    std::string SmartHost;
    bool SendingOn = false;  // SMTPOptions bit 9 clear
    std::uint32_t DNSServer1 = 0, DNSServer2 = 0;
    std::int32_t SendingInterval = 0, MaxTryingInterval = 0;
    std::uint8_t UseIPFilterForRelay = 0;
    bool RelayFaxes = false;  // bit 2
    std::uint8_t VerifyRelayByPOP3 = 0;
    bool AcceptInvalidLocalAddresses = false;  // bit 0
    bool ETRNOnConnect = false;
    std::uint8_t SendETRNPeriodically = 0;
    std::int32_t ETRNIntervalMinutes = 0;
    std::string ETRNServer, ETRNArgument;
    bool RelayForOwnUsersOnly = false;   // bit 3 clear
    std::int32_t QueueScanInterval = 0;  // not loaded; saved into the field of the same name
    std::int32_t MaxOutSMTPConnections = 0;
    bool UsePresetRoutes = false;
    common::Bytes RouteList;  // the engine's preset routes (block 7)
    std::int32_t SMTPPort = 0;
    bool RejectBlankSender = false;  // bit 5
    common::Bytes AntispamList;      // block 1
    std::int32_t SSLSMTPServerOn = 0;
    std::uint32_t SSLSMTPServerIP = 0;
    std::int32_t SSLSMTPPort = 0;
    bool OptionBit6 = false;  // bit 6, carried
    bool UseRBL = false;      // bit 7
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
    std::vector<TIPAccessEntry> RelayIPFilter;  // block 10
};

struct TDHCPServicePart {
    std::int32_t State = 0;
    std::int32_t DHCPServerOn = 0;
    std::uint32_t DHCPServerIP = 0;
    std::int32_t LeaseMinutes = 0;  // [dhcp] defexpirationtime / 60
    common::Bytes Config;           // block 8: ranges, an empty item, options
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
};

struct TLDAPServicePart {
    std::int32_t State = 0;
    std::int32_t LDAPPort = 0;
    std::uint32_t LDAPIP = 0;
    std::string LDAPAdminDN, LDAPAdminPassword;
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
};

// One WWW server: section wwwserver0 (WWW) or wwwserver1 (SSL WWW).
struct TWWWServerPart {
    std::int32_t State = 0;
    bool Enabled = false;                                                  // key www non-zero
    std::string SendDir, IndexFile, CgiDirectory, CgiPath, UserDirectory;  // CgiPath URL-decoded
    std::int32_t Port = 0;
    std::uint32_t IP = 0;
    bool UseIPFilter = false;
};

struct TWWWServicePart {
    TWWWServerPart Server;
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
    std::uint8_t W3CAccessLog = 0;
    std::vector<TIPAccessEntry> IPFilter;  // block 9
};

struct TPOP3ServicePart {
    std::int32_t State = 0;
    bool POP3ServerOn = false;
    std::uint32_t POP3ServerIP = 0;
    std::int32_t POP3Port = 0;
    std::vector<TPOP3Account> Accounts;
    bool SSLPOP3ServerOn = false;
    std::uint32_t SSLPOP3ServerIP = 0;
    std::int32_t SSLPOP3Port = 0;
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
};

struct TProxyServicePart {
    std::int32_t State = 0;
    bool HTTPProxyOn = false;
    bool SocksServerOn = false;
    std::int32_t SocksPort = 0;
    bool NSOn = false, NoDialForDNS = false, RealAudioProxyOn = false;
    std::int32_t RealAudioPort = 0;
    std::int32_t FTPPort = 0, TelnetPort = 0, Anonymous = 0, Net2PhonePort = 0, HTTPPort = 0;
    std::string ForwardHost;
    bool CacheOn = false;
    std::string CachePath;
    std::int32_t CacheTidy = 0, CacheSize = 0, CacheExpire = 0;
    bool CacheStrict = false, CacheQuery = false, CacheControl = false;
    std::vector<TIPAccessEntry> AccessList;  // block 3
    common::Bytes ForbiddenURLs;             // block 5
    common::Bytes MappingList;               // block 6
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
    std::int32_t NSLogEnabled = 0;
    std::uint8_t NSLogFlags = 0;
    std::uint8_t W3CProxyLog = 0, W3CCacheLog = 0;
};

struct TSSLServicePart {
    std::int32_t Verify = 0, Version = 0, NoTmpRSA = 0, NoCert = 0, Bugs = 0;
    std::string Cert, Key, CAPath, CAFile;
    std::string Cipher;  // enabled names joined by ":", empty = all
};

struct TDialUpServicePart {
    std::int32_t State = 0;
    std::int32_t DialOnDemand = 0, OnDemandIdleMinutes = 0, DialPeriodically = 0, DialPermanently = 0;
    std::int32_t DialPeriodMinutes = 0, DialPeriodMinimumMinutes = 0;
    std::int32_t DialForMail = 0, MailDialMinimumMessages = 0, MailDialMaxAgeMinutes = 0;
    std::string DialUpUserName, DialUpPassword;
    std::int32_t DialForFaxes = 0, FaxDialMinimumCount = 0, FaxDialMaxAgeMinutes = 0, DialForPOP3Mail = 0;
    TimeMatrix PermanentDialTimes{}, PeriodicDialTimes{}, OnDemandDialTimes{}, MailDialTimes{},
        POP3MailDialTimes{}, FaxDialTimes{};
    std::string DialUpEntry;
    std::int32_t UseVPNConnection = 0;
    std::string VPNEntry, VPNUserName, VPNPassword;
    std::int32_t RunOnConnectBatch = 0;
    std::int32_t LogEnabled = 0;
    std::uint8_t LogFlags = 0;
};

struct TGeneralServicePart {
    std::int32_t LogFileDays = 0, LogBufferLines = 0;
    bool LogToFile = false;
    std::int32_t RemoteControl = 0;   // [main] remotecontrol, allowed when > 0
    std::int32_t LocalFTP = 0;        // [main] localftp
    std::int32_t LocalFTPPort = 0;    // [main] localftpport
    std::int32_t UseIPFilterRMC = 0;  // [main] useipfilterrmc, filtered when > 0
    std::int32_t RemoteLoginMode = 0;
    bool ConfigAdminOnly = false;
    std::int32_t AntivirusOptions = 0;
    std::string AntivirusNotifyUser;  // at most 8 characters
    std::int32_t StatFileDays = 0;
};

// One FastCGI application: AppClass, Region, BindPath, AppPath, Role (decimal), InitVars (URL-decoded),
// each followed by a NUL.
using FastCGIApplication = std::string;

inline constexpr std::size_t kDialUpEntrySlotSize = 257;

struct TServiceSettings {
    std::uint32_t SessionId = 0;  // web-administration session; 0 in the expert configuration's copy
    TSMTPServicePart SMTPOriginal, SMTPEdited;
    TDHCPServicePart DHCPOriginal, DHCPEdited;
    TLDAPServicePart LDAPOriginal, LDAPEdited;
    TWWWServicePart WWWOriginal, WWWEdited;
    TWWWServerPart SSLWWWOriginal, SSLWWWEdited;
    TPOP3ServicePart POP3Original, POP3Edited;
    TProxyServicePart ProxyOriginal, ProxyEdited;
    std::vector<std::string> CipherList;
    TSSLServicePart SSLOriginal, SSLEdited;
    std::vector<FastCGIApplication> FastCGIOriginal, FastCGIEdited;
    TDialUpServicePart DialUpOriginal, DialUpEdited;
    std::vector<std::string> DialUpEntries;  // the dial-up entries of the computer
    std::int32_t DialUpEntryCount = 0;
    TGeneralServicePart GeneralOriginal, GeneralEdited;
};

// The eleven cipher names offered when the INI file lists none.
const std::vector<std::string>& BuiltInCipherNames();

// Loads every part (DHCP, WWW and SSL WWW, LDAP, SMTP, POP3, proxy, dial-up, SSL, FastCGI, general);
// everything but SessionId starts cleared. Returns 0.
int LoadAllServiceSettings(TServiceSettings& s);
// Each fills its part's original from its sources and makes the edited copy equal to it.
void LoadDHCPSettings(TServiceSettings& s);
void LoadWWWSettings(TServiceSettings& s);
void LoadLDAPSettings(TServiceSettings& s);
void LoadSMTPSettings(TServiceSettings& s);
void LoadPOP3Settings(TServiceSettings& s);
void LoadProxySettings(TServiceSettings& s);
void LoadDialUpSettings(TServiceSettings& s);
void LoadSSLSettings(TServiceSettings& s);
void LoadFastCGISettings(TServiceSettings& s);
void LoadGeneralSettings(TServiceSettings& s);

// Empties the record (keeps SessionId).
void ClearServiceSettings(TServiceSettings& s);
void FreeServiceSettings(std::unique_ptr<TServiceSettings>& s);

// Services-list operations. The key of a line is "SSL WWW" or its first word.
std::string GetServiceKey(std::string_view line);
void SetServiceState(TServiceSettings& s, std::string_view line, bool on);
void RemoveService(TServiceSettings& s, std::string_view line);

// "?" stands for the value of [ssleay] cert; true when that file exists.
bool SSLCertExists(std::string_view path);

// FastCGI application texts.
FastCGIApplication MakeFastCGIApplication(std::string_view appClass, std::string_view region,
                                          std::string_view bindPath, std::string_view appPath, int role,
                                          std::string_view initVars);
std::vector<std::string> SplitFastCGIApplication(std::string_view app);  // the six fields

}  // namespace engine
