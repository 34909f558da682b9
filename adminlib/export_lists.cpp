/*
 * Writes and reads export lists as one file made of a 122-byte header followed by 72-byte records.
 * WriteExportListFile lays out the whole file in memory and writes it in one atomic step.
 * ReadExportList checks the header fields in order before it decodes the records. Both reach the
 * file through ListPath, so a name longer than 60 characters maps to the same file as its first 60
 * characters.
 */
#include "adminlib/export_lists.h"

#include <cstring>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace adminlib {
namespace {

constexpr std::size_t kHeaderSize = 122;
constexpr char kMaker[] = "(c) Korvane";

std::string ListPath(std::string_view listName) {
    return wmcore::wmGetSystemDir() + std::string(listName.substr(0, 60)) + ".SEE";
}

}  // namespace

int WriteExportListFile(std::string_view listName, std::string_view title, const std::vector<ExportEntry>& entries) {
    // The count is stored as a 16-bit word at offset 120, so more than 65535 entries cannot be
    // recorded; this is reported as the write failure 78.
    if (entries.size() > 0xFFFF) return 78;
    // The buffer is zero-filled, so unused string bytes and the gaps between fields are 0; three
    // entries give 122 + 3 × 72 = 338 bytes.
    std::vector<std::uint8_t> bytes(kHeaderSize + entries.size() * kExportRecordSize, 0);
    common::RecordWriter w(bytes);
    w.U8(0, 1);
    w.ShortStr(1, 4, "2.00", common::CodePage::kRaw);
    w.ShortStr(6, 20, kMaker, common::CodePage::kRaw);
    w.ShortStr(27, 60, title, common::CodePage::kCp852);
    w.U16(120, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t off = kHeaderSize + i * kExportRecordSize;
        w.ShortStr(off + exportrec::kName, 30, entries[i].name, common::CodePage::kCp852);
        w.ShortStr(off + exportrec::kUserId, 8, entries[i].userId, common::CodePage::kCp852);
        w.ShortStr(off + exportrec::kLogin, 30, entries[i].login, common::CodePage::kCp852);
        w.U8(off + exportrec::kKind, 'E');
    }
    return common::WriteFileAtomic(wmcore::HostPath(ListPath(listName)), bytes) ? 78 : 0;
}

int ReadExportList(std::string_view listName, std::string& title, std::vector<ExportEntry>& entries) {
    title.clear();
    entries.clear();
    const auto path = wmcore::HostPath(ListPath(listName));
    std::error_code ec;
    // A missing list is not an error: the result is 0 with an empty title and no entries.
    if (!std::filesystem::exists(path, ec)) return 0;
    const auto bytes = common::ReadFileBytes(path);
    if (!bytes || bytes->size() < kHeaderSize) return 13;
    const common::RecordView v(*bytes);
    if (v.U8(0) != 1) return 11;
    if (v.U8(1) != 4 || std::memcmp(bytes->data() + 2, "2.00", 4) != 0) return 9;
    // The maker text must match in both its stored length byte and its bytes.
    if (v.U8(6) != sizeof kMaker - 1 || std::memcmp(bytes->data() + 7, kMaker, sizeof kMaker - 1) != 0) return 10;
    title = v.ShortStr(27, 60, common::CodePage::kCp852);
    const std::size_t count = v.U16(120);
    // With a count of 0 the size is not checked, so trailing bytes are accepted; otherwise the
    // file must end exactly after the last record. The kind byte of a record is never read back.
    if (count != 0 && bytes->size() - kHeaderSize != count * kExportRecordSize) return 12;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t off = kHeaderSize + i * kExportRecordSize;
        if (off + kExportRecordSize > bytes->size()) return 15;
        entries.push_back({v.ShortStr(off + exportrec::kName, 30, common::CodePage::kCp852),
                           v.ShortStr(off + exportrec::kUserId, 8, common::CodePage::kCp852),
                           v.ShortStr(off + exportrec::kLogin, 30, common::CodePage::kCp852)});
    }
    return 0;
}

}  // namespace adminlib
