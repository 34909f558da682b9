#pragma once
// Reading and writing the engine's blocks of the configuration block file: the server settings (block 2)
// with the conversions of older records and the derived services-list states, and the list blocks. A
// damaged file never half-applies: the reader reports failure and the current data stay.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/record.h"
#include "engine/list_blocks.h"
#include "engine/server_settings.h"

namespace engine {

// What the services-list derivation needs from the proxy services' INI file: which values are non-zero.
struct ProxyIniFacts {
    bool FTPPort = false;        // [Proxy] FTPPort
    bool TelnetPort = false;     // [Proxy] TelnetPort
    bool Net2PhonePort = false;  // [Net2Phone] Port
    bool WWWProxy = false;       // [wwwserver0] proxy
    bool WWWServer0 = false;     // [wwwserver0] www
    bool WWWServer1 = false;     // [wwwserver1] www
    bool LDAPPort = false;       // [ldap] port
};
// The source of those facts (the proxy INI file of the configuration by default).
void SetProxyIniFactsSource(std::function<ProxyIniFacts()> source);  // nullptr restores the default
ProxyIniFacts ReadProxyIniFacts();
// The facts of the proxy INI file of the engine's configuration (see proxy_ini.h).
ProxyIniFacts ReadProxyIniFactsFromFile();

void DeriveServiceStates(TServerSettings& s, int configGroup, const ProxyIniFacts& ini,
                         std::size_t mappingBlockSize, std::size_t pop3AccountCount);

// Block 2 into the global settings: true when read or when there is no file, false when damaged.
bool ReadMainSettings();
// Writes a copy with LayoutConverted set; 0 ok, 1 failure (logged as a debug line).
int WriteMainSettings(const TServerSettings& s);
int SaveMainSettings();

// Text-list blocks: bytes as stored (Windows-1250 NUL-separated lists). Readers: true unless damaged (no
// block or no file gives an empty list); writers: true on success.
bool ReadAntispamList(common::Bytes& list);
bool WriteAntispamList(std::span<const std::uint8_t> list);
bool ReadURLBlackList(common::Bytes& list);
bool WriteURLBlackList(std::span<const std::uint8_t> list);
bool ReadMappingList(common::Bytes& list);
bool WriteMappingList(std::span<const std::uint8_t> list);
bool ReadPresetRoutes(common::Bytes& list);
bool WritePresetRoutes(std::span<const std::uint8_t> list);
bool ReadDHCPConfig(common::Bytes& block);
bool WriteDHCPConfig(std::span<const std::uint8_t> block);

// Block 3 into the global list: false when damaged (the global list then stays).
bool ReadProxyAccessList();
// 0 ok, 1 failure; a list of more than kMaxIPAccessEntries is refused and nothing is written.
int WriteProxyAccessList(std::span<const TIPAccessEntry> entries);
int SaveProxyAccessList();

// Block 4 into the global accounts, upgrading older accounts: false when damaged (the list then stays).
bool ReadPOP3Accounts();
int WritePOP3Accounts(std::span<const TPOP3Account> accounts);  // 0 ok, 1 failure (logged)
int SavePOP3Accounts();

// Blocks 9 and 10: false when damaged (the list is then empty).
bool ReadWWWIPFilter(std::vector<TIPAccessEntry>& entries);
int WriteWWWIPFilter(std::span<const TIPAccessEntry> entries);
bool ReadRelayIPFilter(std::vector<TIPAccessEntry>& entries);
int WriteRelayIPFilter(std::span<const TIPAccessEntry> entries);

}  // namespace engine
