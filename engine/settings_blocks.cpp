/*
 * Reads and writes the engine's records in the configuration block file and derives the
 * services-list states. Each reader treats a damaged file as failure, logging it and returning
 * false, and treats any other result as success. IP lists are capped at kMaxIPAccessEntries on
 * both write and read. ReadMainSettings overlays and converts the stored settings, then derives
 * the service states from them, the proxy INI facts and the sizes of the mapping and POP3 blocks.
 * The facts come from a replaceable source guarded by a mutex.
 */
#include "engine/settings_blocks.h"

#include <mutex>

#include "engine/admin_credential.h"
#include "engine/blockfile.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"

namespace engine {
namespace {

// Function-local statics exist from first use, whatever the order of static initialisation.
std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

std::function<ProxyIniFacts()>& FactsSource() {
    static std::function<ProxyIniFacts()> source;
    return source;
}

// Write failures go to the debug log, read failures to the normal log.
void LogWriteFailure(int code) {
    LogDebugMsg("Chyba " + std::to_string(code) + " při zápisu do souboru \"" + BlockFileName().string() + "\"!");
}

void LogReadFailure(std::uint32_t id) {
    LogMsg("Chyba " + std::to_string(kBlockDamaged) + " při čtení bloku " + std::to_string(id) + " ze souboru \"" +
           BlockFileName().string() + "\"!");
}

// A list block read whole; false only when the file is damaged.
bool ReadListBlock(std::uint32_t id, common::Bytes& list) {
    std::uint32_t size = 0;
    const int result = ReadConfigBlockAll(id, list, size);
    // Only kBlockDamaged fails, and the list is emptied before failure is reported.
    if (result == kBlockDamaged) {
        list.clear();
        LogReadFailure(id);
        return false;
    }
    return true;
}

std::size_t StoredBlockSize(std::uint32_t id) {
    common::Bytes none;
    std::uint32_t size = 0;
    // Reads with a limit of 0 only to learn the stored size. The result code is ignored, and size
    // starts at 0.
    ReadConfigBlock(id, none, size, 0);
    return size;
}

int WriteIPList(std::uint32_t id, std::span<const TIPAccessEntry> entries) {
    // A list that is too long returns 1 without writing anything.
    if (entries.size() > kMaxIPAccessEntries) return 1;
    return WriteConfigBlock(id, EncodeIPAccessList(entries)) == kBlockOk ? 0 : 1;
}

bool ReadIPList(std::uint32_t id, std::vector<TIPAccessEntry>& entries) {
    common::Bytes bytes;
    // The list is cleared first, so a damaged block leaves it empty. A decoded list longer than
    // kMaxIPAccessEntries is cut to that length.
    entries.clear();
    if (!ReadListBlock(id, bytes)) return false;
    entries = DecodeIPAccessList(bytes);
    if (entries.size() > kMaxIPAccessEntries) entries.resize(kMaxIPAccessEntries);
    return true;
}

}  // namespace

void SetProxyIniFactsSource(std::function<ProxyIniFacts()> source) {
    std::lock_guard lock(SourceLock());
    FactsSource() = std::move(source);
}

ProxyIniFacts ReadProxyIniFacts() {
    // The source is copied under the lock and called outside it, so a slow source does not hold
    // the lock and a source may itself replace the source. An empty source falls back to the file.
    std::function<ProxyIniFacts()> source;
    {
        std::lock_guard lock(SourceLock());
        source = FactsSource();
    }
    return source ? source() : ReadProxyIniFactsFromFile();
}

void DeriveServiceStates(TServerSettings& s, int configGroup, const ProxyIniFacts& ini,
                         std::size_t mappingBlockSize, std::size_t pop3AccountCount) {
    // SMTP, proxy, DHCP and POP3 are defaulted only while unset; WWW, LDAP and dial-up are
    // recomputed on every call. An unset SMTP state becomes on only in config group 1.
    if (s.SMTPServiceState == kServiceUnset) s.SMTPServiceState = configGroup == 1 ? kServiceOn : kServiceRemoved;
    if (s.ProxyServiceState == kServiceUnset) {
        // The proxy service counts as present when any of its switches or INI values is set, or
        // the mapping block holds more than one byte.
        const bool any = IsOn(s.SocksServerOn) || IsOn(s.NSOn) || IsOn(s.RealAudioProxyOn) || ini.FTPPort ||
                         ini.TelnetPort || ini.Net2PhonePort || ini.WWWProxy || mappingBlockSize > 1;
        s.ProxyServiceState = any ? kServiceOn : kServiceRemoved;
    }
    // WWW and LDAP follow the INI. A configured server turns the state on; otherwise kServiceOff
    // is kept and any other state becomes kServiceRemoved.
    if (ini.WWWServer0 || ini.WWWServer1) {
        s.WWWServiceState = kServiceOn;
    } else if (s.WWWServiceState != kServiceOff) {
        s.WWWServiceState = kServiceRemoved;
    }
    if (s.DHCPServiceState == kServiceUnset) s.DHCPServiceState = IsOn(s.DHCPServerOn) ? kServiceOn : kServiceRemoved;
    if (s.POP3ServiceState == kServiceUnset)
        s.POP3ServiceState = (IsOn(s.POP3ServerOn) || pop3AccountCount > 0) ? kServiceOn : kServiceRemoved;
    if (ini.LDAPPort) {
        s.LDAPServiceState = kServiceOn;
    } else if (s.LDAPServiceState != kServiceOff) {
        s.LDAPServiceState = kServiceRemoved;
    }
    // DialUpOn decides in the end: on forces kServiceOn, and kServiceOn without it becomes
    // kServiceRemoved, while Off and Removed stay. Example: Unset with DialUpOn off becomes
    // Removed, and the second test leaves it so.
    if (s.DialUpServiceState == kServiceUnset) s.DialUpServiceState = IsOn(s.DialUpOn) ? kServiceOn : kServiceRemoved;
    if (IsOn(s.DialUpOn)) {
        s.DialUpServiceState = kServiceOn;
    } else if (s.DialUpServiceState == kServiceOn) {
        s.DialUpServiceState = kServiceRemoved;
    }
}

bool ReadMainSettings() {
    EngineState& engine = Engine();
    common::Bytes data;
    std::uint32_t size = 0;
    // The record is read with kServerSettingsSize as its limit, overlaid on the current settings,
    // then put through the older-layout conversions. Any result other than kBlockOk leaves the
    // settings untouched.
    const int result = ReadConfigBlock(kSettingsBlock, data, size, kServerSettingsSize);
    if (result == kBlockOk) {
        OverlayServerSettings(engine.Settings, data);
        ConvertOlderDialUpLayout(engine.Settings);
        FillMissingPOP3Dialing(engine.Settings);
    } else if (result == kBlockDamaged) {
        LogReadFailure(kSettingsBlock);
    }
    // States are derived even when reading failed. The POP3 account count is the block size
    // divided by kPOP3AccountSize, so a trailing partial record is not counted.
    DeriveServiceStates(engine.Settings, engine.ConfigGroup, ReadProxyIniFacts(), StoredBlockSize(kMappingBlock),
                        StoredBlockSize(kPOP3AccountsBlock) / kPOP3AccountSize);
    SetAdminCredentials();
    return result != kBlockDamaged;
}

int WriteMainSettings(const TServerSettings& s) {
    // Only the stored copy is marked LayoutConverted. Credentials are refreshed only after a
    // successful write.
    TServerSettings copy = s;
    copy.LayoutConverted = kOn;
    const int result = WriteConfigBlock(kSettingsBlock, EncodeServerSettings(copy));
    if (result != kBlockOk) {
        LogWriteFailure(result);
        return 1;
    }
    SetAdminCredentials();
    return 0;
}

int SaveMainSettings() { return WriteMainSettings(Engine().Settings); }

bool ReadAntispamList(common::Bytes& list) { return ReadListBlock(kAntispamBlock, list); }
bool WriteAntispamList(std::span<const std::uint8_t> list) { return WriteConfigBlock(kAntispamBlock, list) == kBlockOk; }
bool ReadURLBlackList(common::Bytes& list) { return ReadListBlock(kURLBlackListBlock, list); }
bool WriteURLBlackList(std::span<const std::uint8_t> list) {
    return WriteConfigBlock(kURLBlackListBlock, list) == kBlockOk;
}
bool ReadMappingList(common::Bytes& list) { return ReadListBlock(kMappingBlock, list); }
bool WriteMappingList(std::span<const std::uint8_t> list) { return WriteConfigBlock(kMappingBlock, list) == kBlockOk; }
bool ReadPresetRoutes(common::Bytes& list) { return ReadListBlock(kPresetRoutesBlock, list); }
bool WritePresetRoutes(std::span<const std::uint8_t> list) {
    return WriteConfigBlock(kPresetRoutesBlock, list) == kBlockOk;
}
bool ReadDHCPConfig(common::Bytes& block) { return ReadListBlock(kDHCPBlock, block); }
bool WriteDHCPConfig(std::span<const std::uint8_t> block) { return WriteConfigBlock(kDHCPBlock, block) == kBlockOk; }

bool ReadProxyAccessList() {
    std::vector<TIPAccessEntry> entries;
    if (!ReadIPList(kProxyAccessBlock, entries)) return false;
    Engine().ProxyAccessList = std::move(entries);
    return true;
}

int WriteProxyAccessList(std::span<const TIPAccessEntry> entries) { return WriteIPList(kProxyAccessBlock, entries); }
int SaveProxyAccessList() { return WriteProxyAccessList(Engine().ProxyAccessList); }

bool ReadPOP3Accounts() {
    common::Bytes bytes;
    if (!ReadListBlock(kPOP3AccountsBlock, bytes)) return false;
    // Accounts are decoded outside the lock and swapped in under it, so the lock is held only for
    // the swap. A damaged block leaves the accounts untouched.
    std::vector<TPOP3Account> accounts = DecodePOP3Accounts(bytes);
    std::lock_guard lock(POP3AccountsLock());
    Engine().POP3Accounts.swap(accounts);
    return true;
}

int WritePOP3Accounts(std::span<const TPOP3Account> accounts) {
    const int result = WriteConfigBlock(kPOP3AccountsBlock, EncodePOP3Accounts(accounts));
    if (result != kBlockOk) {
        LogWriteFailure(result);
        return 1;
    }
    return 0;
}

int SavePOP3Accounts() {
    // The lock is held through encoding and writing, so the list cannot change in between.
    std::lock_guard lock(POP3AccountsLock());
    return WritePOP3Accounts(Engine().POP3Accounts);
}

bool ReadWWWIPFilter(std::vector<TIPAccessEntry>& entries) { return ReadIPList(kWWWIPFilterBlock, entries); }
int WriteWWWIPFilter(std::span<const TIPAccessEntry> entries) { return WriteIPList(kWWWIPFilterBlock, entries); }
bool ReadRelayIPFilter(std::vector<TIPAccessEntry>& entries) { return ReadIPList(kRelayIPFilterBlock, entries); }
int WriteRelayIPFilter(std::span<const TIPAccessEntry> entries) { return WriteIPList(kRelayIPFilterBlock, entries); }

}  // namespace engine
