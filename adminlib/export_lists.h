#pragma once
// Export lists: "<name>.SEE" in the gateway directory, a list-file header (kind 1) and 72-byte
// records of the users the office offers to its counterparts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace adminlib {

inline constexpr std::size_t kExportRecordSize = 72;
namespace exportrec {
inline constexpr std::size_t kName = 0;      // string[30]
inline constexpr std::size_t kUserId = 31;   // string[8]
inline constexpr std::size_t kLogin = 40;    // string[30]
inline constexpr std::size_t kKind = 71;     // 'E'
}  // namespace exportrec

struct ExportEntry {
    std::string name, userId, login;
    bool operator==(const ExportEntry&) const = default;
};

// 0, or 78 when the file could not be written whole (a partial file is removed).
int WriteExportListFile(std::string_view listName, std::string_view title, const std::vector<ExportEntry>& entries);
// 0 (also for a missing list), 9 version, 10 maker text, 11 kind, 12 size, 13 header, 15 record.
int ReadExportList(std::string_view listName, std::string& title, std::vector<ExportEntry>& entries);

}  // namespace adminlib
