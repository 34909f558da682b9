/*
 * Reads the legacy configuration files of one directory into the current settings, access list,
 * POP3 accounts and text lists, then writes them as the current configuration. Each file's stored
 * 16-bit length is checked against its size before its data is unscrambled and decoded. A missing
 * file counts as success with nothing read. Only the settings reader's result decides whether
 * ImportLegacyConfig writes anything.
 */
#include "engine/legacy_import.h"

#include <algorithm>
#include <optional>

#include "engine/file_bytes.h"
#include "engine/engine_state.h"
#include "engine/scrambler.h"
#include "engine/settings_blocks.h"

namespace engine {
namespace {

// One file split into its length prefix, the whole file size used by the length checks, and the
// bytes after the prefix.
struct LegacyFile {
    std::uint16_t length = 0;
    std::uint64_t fileSize = 0;
    common::Bytes data;  // everything behind the length
};

// nullopt when the file is missing; a file too short to hold the length reads as length 0 of size < 2.
std::optional<LegacyFile> LoadLegacyFile(const std::filesystem::path& dir, const char* name) {
    auto bytes = ReadWholeFile(dir / name);
    if (!bytes) return std::nullopt;
    LegacyFile f;
    f.fileSize = bytes->size();
    if (bytes->size() >= 2) {
        // Little-endian, so the bytes 0x10 0x00 give length 16.
        f.length = static_cast<std::uint16_t>((*bytes)[0] | ((*bytes)[1] << 8));
        f.data.assign(bytes->begin() + 2, bytes->end());
    }
    return f;
}

// The list files compare only the low 16 bits of their size with the length + 2.
bool ListLengthValid(const LegacyFile& f) {
    // Only the low 16 bits are compared, so a 65538-byte file with length 0 passes: 65538
    // truncates to 2, which equals 0 + 2.
    return f.fileSize >= 2 && static_cast<std::uint16_t>(f.fileSize) == static_cast<std::uint16_t>(f.length + 2);
}

bool ReadLegacyTextList(const std::filesystem::path& dir, const char* name, common::Bytes& list) {
    list.clear();
    auto f = LoadLegacyFile(dir, name);
    // A missing file leaves `list` empty and succeeds.
    if (!f) return true;
    if (!ListLengthValid(*f)) return false;
    list = std::move(f->data);
    Scrambler().UnscrambleBlock(list);
    return true;
}

}  // namespace

bool ReadLegacySettings(const std::filesystem::path& dir, TServerSettings& record) {
    auto f = LoadLegacyFile(dir, kLegacySettingsFile);
    if (!f) return true;
    // Unlike the lists, the settings need an exact size match: length 300 needs a 302-byte file.
    if (f->fileSize < 2 || f->fileSize != std::uint64_t{f->length} + 2) return false;
    // Bytes beyond kServerSettingsSize are neither unscrambled nor overlaid.
    common::Bytes bytes(f->data.begin(), f->data.begin() + std::min<std::size_t>(f->length, kServerSettingsSize));
    Scrambler().UnscrambleBlock(bytes);
    OverlayServerSettings(record, bytes);
    ConvertOlderDialUpLayout(record);
    return true;
}

bool ReadLegacyAccessList(const std::filesystem::path& dir, std::vector<TIPAccessEntry>& entries) {
    entries.clear();
    auto f = LoadLegacyFile(dir, kLegacyAccessFile);
    if (!f) return true;
    if (!ListLengthValid(*f)) return false;
    // The count comes from the stored length, not the data size. The span is then cut to the bytes
    // actually present, so a short file decodes fewer entries.
    const std::size_t count = f->length / kIPAccessEntrySize;
    // Too many entries fails, and the list stays empty because it was cleared at the start.
    if (count > kMaxIPAccessEntries) return false;
    entries = DecodeIPAccessList(std::span(f->data).first(std::min(f->data.size(), count * kIPAccessEntrySize)));
    return true;
}

bool ReadLegacyPOP3Accounts(const std::filesystem::path& dir, std::vector<TPOP3Account>& accounts) {
    accounts.clear();
    auto f = LoadLegacyFile(dir, kLegacyPOP3File);
    if (!f) return true;
    if (!ListLengthValid(*f)) return false;
    // Here the count comes from the data size, so a trailing partial record is dropped before
    // unscrambling.
    const std::size_t count = f->data.size() / kPOP3AccountSize;
    common::Bytes run(f->data.begin(), f->data.begin() + static_cast<std::ptrdiff_t>(count * kPOP3AccountSize));
    Scrambler().UnscrambleBlock(run);
    accounts = DecodePOP3Accounts(run);
    return true;
}

bool ReadLegacyURLBlackList(const std::filesystem::path& dir, common::Bytes& list) {
    return ReadLegacyTextList(dir, kLegacyURLFile, list);
}
bool ReadLegacyMappingList(const std::filesystem::path& dir, common::Bytes& list) {
    return ReadLegacyTextList(dir, kLegacyMappingFile, list);
}
bool ReadLegacyPresetRoutes(const std::filesystem::path& dir, common::Bytes& list) {
    return ReadLegacyTextList(dir, kLegacyRoutesFile, list);
}
bool ReadLegacyDHCPConfig(const std::filesystem::path& dir, common::Bytes& list) {
    return ReadLegacyTextList(dir, kLegacyDHCPFile, list);
}

bool ReadLegacyConfigFiles(const std::filesystem::path& dir, LegacyConfig& config) {
    // Each list reader clears its output first, so an invalid list file leaves that list empty;
    // the list readers' results are not used.
    const bool settingsRead = ReadLegacySettings(dir, config.Settings);
    ReadLegacyAccessList(dir, config.AccessList);
    ReadLegacyPOP3Accounts(dir, config.POP3Accounts);
    ReadLegacyURLBlackList(dir, config.URLBlackList);
    ReadLegacyMappingList(dir, config.MappingList);
    ReadLegacyPresetRoutes(dir, config.PresetRoutes);
    ReadLegacyDHCPConfig(dir, config.DHCPConfig);
    return settingsRead;
}

bool ImportLegacyConfig(const std::filesystem::path& dir) {
    LegacyConfig config;
    // The defaults are set first, so a missing settings file still writes the defaults.
    SetDefaultSettings(config.Settings, Engine().ConfigGroup);
    if (!ReadLegacyConfigFiles(dir, config)) return false;
    // Cleared whatever the settings file held.
    config.Settings.ConfigAdminOnly = 0;
    WriteMainSettings(config.Settings);
    WriteProxyAccessList(config.AccessList);
    WritePOP3Accounts(config.POP3Accounts);
    WriteURLBlackList(config.URLBlackList);
    WriteMappingList(config.MappingList);
    WritePresetRoutes(config.PresetRoutes);
    WriteDHCPConfig(config.DHCPConfig);
    return true;
}

}  // namespace engine
