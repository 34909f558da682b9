#pragma once
// Take-over of the previous server product's configuration: its "legacyhub" files (a 16-bit length, then
// the data, most of them scrambled with the block file's scrambler) become blocks 2 to 8 of the current
// configuration block file. An invalid settings file fails the whole take-over without writing anything;
// an invalid list file only leaves that list empty.
#include <filesystem>
#include <vector>

#include "common/record.h"
#include "engine/list_blocks.h"
#include "engine/server_settings.h"

namespace engine {

inline constexpr char kLegacySettingsFile[] = "legacyhub.cfg";
inline constexpr char kLegacyAccessFile[] = "legacyhub.sck";
inline constexpr char kLegacyPOP3File[] = "legacyhub.pp3";
inline constexpr char kLegacyURLFile[] = "legacyhub.ubl";
inline constexpr char kLegacyMappingFile[] = "legacyhub.mpl";
inline constexpr char kLegacyRoutesFile[] = "legacyhub.ph";
inline constexpr char kLegacyDHCPFile[] = "legacyhub.dhc";

struct LegacyConfig {
    TServerSettings Settings;
    std::vector<TIPAccessEntry> AccessList;
    std::vector<TPOP3Account> POP3Accounts;
    common::Bytes URLBlackList;
    common::Bytes MappingList;
    common::Bytes PresetRoutes;
    common::Bytes DHCPConfig;
};

// Each reader: true when the file is missing (nothing read) or valid.
bool ReadLegacySettings(const std::filesystem::path& dir, TServerSettings& record);
bool ReadLegacyAccessList(const std::filesystem::path& dir, std::vector<TIPAccessEntry>& entries);
bool ReadLegacyPOP3Accounts(const std::filesystem::path& dir, std::vector<TPOP3Account>& accounts);
bool ReadLegacyURLBlackList(const std::filesystem::path& dir, common::Bytes& list);
bool ReadLegacyMappingList(const std::filesystem::path& dir, common::Bytes& list);
bool ReadLegacyPresetRoutes(const std::filesystem::path& dir, common::Bytes& list);
bool ReadLegacyDHCPConfig(const std::filesystem::path& dir, common::Bytes& list);

// Runs the seven readers into `config` (whose Settings hold the defaults); the settings reader's result.
bool ReadLegacyConfigFiles(const std::filesystem::path& dir, LegacyConfig& config);

// Reads the files of `dir` and writes blocks 2 to 8 of the current block file; false when the settings
// file is present but invalid (nothing is written then).
bool ImportLegacyConfig(const std::filesystem::path& dir);

}  // namespace engine
