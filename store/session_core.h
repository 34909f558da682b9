#pragma once
// The store core's session operations as the session code calls them (configuration record, session
// identity, user lookups). Thin: each answers what the core answers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The loaded configuration record followed by the session's rights word; nil without a session.
std::uint8_t* CoreConfig();
void CoreSetConfig(std::uint8_t* record);
// Releases the loaded record and clears the pointer.
void CoreFreeConfig();
// Registers no notification target.
void CoreClearNotify();
// Normalises the directory and makes it the session's post-office directory.
void CoreSetOfficeDir(std::string_view directory);
// Loads the configuration of the set directory: the record (nil when it cannot be loaded; the core
// keeps it) and a copy of the 6-byte rights entries.
std::uint8_t* CoreLoadConfiguration(std::vector<std::uint8_t>& entries);
void CoreSetEntryTable(const std::vector<std::uint8_t>& entries);
std::string CoreTTXDir();
// The directory the core derives from the companion block.
std::string CoreCompanionDir(const std::vector<std::uint8_t>& block);
// Reads MVYX.E3I (else MVYX.E3Y) of a configuration directory: 0, or 405-408 / 5.
int CoreReadCompanion(std::string_view configDir, std::vector<std::uint8_t>& block);
// Kind of the configuration file of a directory (JeEMI100).
int CoreClassifyOffice(std::string_view directory);

std::string CoreUserName();
void CoreSetUserName(std::string_view name);
std::string CoreUserFullName();
void CoreSetUserFullName(std::string_view name);
std::uint32_t CoreUserId();
void CoreSetUserId(std::uint32_t id);
void CoreSetUserDir(std::string_view dir);
void CoreSetRMParameter(const std::uint8_t* block, std::size_t size);

// 0 found (idText set), 1, 2, 3 refusals.
int CoreFindLANUser(std::string_view loginName, std::string& idText);
// 0 accepted (loginName set), 1, 2, 3 refusals.
int CoreCheckAssociatedUser(std::string& loginName, std::string_view userId);
// 0 found, 1 not found, -1 list missing, -2 list unreadable.
int CoreFindNETUser(std::uint32_t id);

}  // namespace store
