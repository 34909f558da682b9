/*
 * Forwards the session code's requests to the core, which keeps the configuration record, rights
 * entries and user identity between calls; most functions pass straight through.
 * CoreLoadConfiguration also copies the core's rights entry table into the caller's vector and
 * frees the core's buffer. CoreFindNETUser scans the user file of the launch directory itself.
 */
#include "store/session_core.h"

#include <algorithm>
#include <array>

#include "outside/wmcore/config.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/notify.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_lists.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "store/office_config.h"
#include "store/text_helpers.h"
#include "store/unscramble.h"

namespace store {

std::uint8_t* CoreConfig() { return wmcore::wmGetEMIPointer(); }

void CoreSetConfig(std::uint8_t* record) { wmcore::wmSetEMIPointer(record); }

void CoreFreeConfig() { wmcore::wmSetEMIPointer(nullptr); }

void CoreClearNotify() { wmcore::wmSetNotifyWindow(wmcore::kNoNotifyWindow, 0); }

void CoreSetOfficeDir(std::string_view directory) { wmcore::wmSetOfficeDir(directory); }

std::uint8_t* CoreLoadConfiguration(std::vector<std::uint8_t>& entries) {
    entries.clear();
    std::uint8_t* table = nullptr;
    std::uint16_t count = 0;
    const int r = wmcore::wmLoadConfiguration(&table, &count);
    if (table != nullptr) {
        // The entries are copied and the core's buffer freed even when the load failed, so entries
        // may hold a table while nil is returned. A count of 3 copies 3 * kRightsEntrySize bytes.
        entries.assign(table, table + count * wmcore::kRightsEntrySize);
        wmcore::wmFreeMem(table);
    }
    if (r != 0) return nullptr;
    return wmcore::wmGetEMIPointer();
}

void CoreSetEntryTable(const std::vector<std::uint8_t>& entries) {
    // The count is the vector size divided by kRightsEntrySize, so a trailing partial entry is
    // dropped. An empty vector installs no table.
    wmcore::wmSetEntryTable(entries.empty() ? nullptr : entries.data(),
                            static_cast<std::uint16_t>(entries.size() / wmcore::kRightsEntrySize));
}

std::string CoreTTXDir() { return wmcore::wmGetTTXDir(); }

std::string CoreCompanionDir(const std::vector<std::uint8_t>& block) {
    return wmcore::wmTranslatePath(common::RecordView(block).ShortStr(0, 255));
}

int CoreReadCompanion(std::string_view /*configDir*/, std::vector<std::uint8_t>& block) { return ReadE3IFile(block); }

int CoreClassifyOffice(std::string_view directory) { return ReadEMIKind(directory); }

std::string CoreUserName() { return wmcore::wmGetUserName(); }
void CoreSetUserName(std::string_view name) { wmcore::wmSetUserName(name); }
std::string CoreUserFullName() { return wmcore::wmGetUserFullName(); }
void CoreSetUserFullName(std::string_view name) { wmcore::wmSetUserFullName(name); }
std::uint32_t CoreUserId() { return wmcore::wmGetUserId(); }
void CoreSetUserId(std::uint32_t id) { wmcore::wmSetUserId(id); }
void CoreSetUserDir(std::string_view dir) { wmcore::wmSetUserDir(dir); }

void CoreSetRMParameter(const std::uint8_t* block, std::size_t size) {
    wmcore::wmSetRMParameter(std::string_view(reinterpret_cast<const char*>(block), size));
}

int CoreFindLANUser(std::string_view loginName, std::string& idText) {
    return wmcore::wmFindLANUser(loginName, idText, 0);
}

int CoreCheckAssociatedUser(std::string& loginName, std::string_view userId) {
    return wmcore::wmCheckAssociatedUser(loginName, userId, 0);
}

int CoreFindNETUser(std::uint32_t id) {
    // MVYX.USR of the configuration directory: 256-byte records, the identifier at 49 scrambled.
    constexpr std::size_t kRecord = 256;
    constexpr std::size_t kIdField = 49;
    const auto bytes = common::ReadFileBytes(wmcore::HostPath(wmcore::wmGetLaunchDir() + "MVYX.USR"));
    if (!bytes) return -1;
    // A size that is not a whole number of records answers -2, for example 520 bytes.
    if (bytes->size() % kRecord != 0) return -2;
    const std::string wanted = IntToHex8(id);
    for (std::size_t at = 0; at < bytes->size(); at += kRecord) {
        // Nine bytes from offset 49 go into a zero-filled ten-byte buffer: a length byte and up to
        // eight characters. Records whose length byte exceeds 8 are skipped before unscrambling.
        // The others are unscrambled in place and compared with id's hex text, and the first match
        // answers 0.
        std::array<std::uint8_t, 10> field{};
        std::copy(bytes->begin() + static_cast<std::ptrdiff_t>(at + kIdField),
                  bytes->begin() + static_cast<std::ptrdiff_t>(at + kIdField + 9), field.begin());
        if (field[0] > 8) continue;
        UnscrambleField(field.data());
        if (std::string(reinterpret_cast<const char*>(field.data() + 1), field[0]) == wanted) return 0;
    }
    return 1;
}

}  // namespace store
