// The session's lists, texts and heap strings.
#include "adminlib/admin_session.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/core_binding.h"
#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "store/errors.h"
#include "store/io_state.h"
#include "store/office_config.h"
#include "store/office_open.h"
#include "store/x400.h"

namespace adminlib {
namespace {

constexpr int kErrUserListRead = 18;
constexpr std::size_t kOfficeName = 1024, kOfficeFullName = 1337;
// Example: a count of 3 requires the file to be exactly 122 + 3 x 72 = 338 bytes; any other size
// gives 18.
constexpr std::size_t kListHeader = 122, kListCount = 120, kListRecord = 72;

// A list file of the store outside the configuration directory (122-byte header, 72-byte records):
// 0 (none when missing) or 18.
int ReadListFile(const std::string& storePath, std::vector<AccountEntry>& entries) {
    entries.clear();
    const auto path = wmcore::HostPath(storePath);
    std::error_code ec;
    // A missing file is an empty list with result 0, while an unreadable or wrongly sized file
    // gives 18.
    if (!std::filesystem::exists(path, ec)) return 0;
    const auto bytes = common::ReadFileBytes(path);
    if (!bytes || bytes->size() < kListHeader) return kErrUserListRead;
    const common::RecordView v(*bytes);
    const std::size_t count = v.U16(kListCount);
    if (bytes->size() != kListHeader + count * kListRecord) return kErrUserListRead;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t off = kListHeader + i * kListRecord;
        // Each record holds three length-prefixed CP852 strings at 0 (string[30]), 31 (string[8])
        // and 40 (string[30]), and a single character at 71.
        entries.push_back(
            {v.ShortStr(off, 30, common::CodePage::kCp852), v.ShortStr(off + 31, 8, common::CodePage::kCp852),
             v.ShortStr(off + 40, 30, common::CodePage::kCp852), static_cast<char>(v.U8(off + 71))});
    }
    return 0;
}

}  // namespace

int GetLocalUserList(std::vector<AccountEntry>& users) {
    Trace("*GetLocalUserList start");
    return ReadAccountList("MVYX.ACC", users);
}

int GetPostBoxUserList(std::vector<AccountEntry>& users) {
    Trace("*GetPostBoxUserList start");
    const int r = ReadAccountList("MVYX.SES", users);
    // Resets the store's pending I/O result after the read; the read's own result is still
    // returned.
    store::SetPendingIOResult(0);
    return r;
}

int GetExternalUserList(std::string_view officeName, std::vector<AccountEntry>& users) {
    Trace("*GetExternalUserList start");
    users.clear();
    const std::string name = common::CutChars(officeName, 8);
    // Rejects names containing path or wildcard characters or a dot, so the path cannot leave the
    // system directory or change the extension. For example, "A.B" gives 18.
    if (name.empty() || name.find_first_of("\\/:*?.") != std::string::npos) return kErrUserListRead;
    return ReadListFile(GetOfficeSystemDir() + name + ".SEV", users);
}

int GetExportList(std::vector<ExportListInfo>& lists) {
    Trace("*GetExportList start");
    lists.clear();
    const std::string system = GetOfficeSystemDir();
    if (system.empty()) return 0;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(wmcore::HostPath(system), ec)) {
        if (entry.is_directory(ec)) continue;
        const std::string file = entry.path().filename().string();
        // Only the first dot counts: "X.Y.SEE" yields the extension ".Y.SEE" and is not taken.
        const std::size_t dot = file.find('.');
        if (dot != std::string::npos && dot > 0 && store::ShortUpperCase(file.substr(dot)) == ".SEE")
            names.push_back(file.substr(0, dot));
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string title;
        std::vector<ExportEntry> entries;
        // Each list is read in full only to get its title. The first failure returns its code and
        // leaves the lists gathered so far.
        if (const int r = ReadExportList(name, title, entries); r != 0) return r;
        lists.push_back({name, title});
    }
    return 0;
}

std::string X400Address2String(const std::vector<std::uint8_t>& record, bool withPersonalName) {
    Trace("*X400Address2String start");
    return store::X400Address2String(record, withPersonalName);
}

bool String2X400Address(std::string_view text, std::vector<std::uint8_t>& record) {
    Trace("*String2X400Address start");
    // The record is sized and zeroed to 2821 bytes before the store parses the text into it.
    record.assign(2821, 0);
    return store::String2X400Address(text, record);
}

std::string Err2String(int code) {
    Trace("*Err2String start for Err=" + std::to_string(code));
    // The code is narrowed to 16 bits before lookup.
    return store::ErrorText(static_cast<std::int16_t>(code));
}

std::string GetExtendedErrorInfo() {
    Trace("*GetExtendedErrorInfo start");
    const std::string text = GetExtendedErrorInfoCore();
    Trace("ExtendedErrorInfo=" + text);
    // Reading the extended information clears it, so each text is returned only once.
    SetExtendedErrorInfoCore("");
    return text;
}

void SetExtendedErrorInfo(std::string_view text) {
    SetExtendedErrorInfoCore(text);
}

unsigned char* NewStrX(std::string_view text) {
    Trace("*NewStrX start for " + common::Cp1250ToUtf8(text));
    unsigned char* p = nullptr;
    if (!text.empty()) {
        unsigned char shortString[256];
        // The text becomes a length-prefixed string of at most 255 bytes: a 300-character text
        // gets length byte 255 and keeps its first 255 characters. An empty text allocates nothing
        // and returns nullptr.
        const std::size_t len = std::min<std::size_t>(text.size(), 255);
        shortString[0] = static_cast<unsigned char>(len);
        std::memcpy(shortString + 1, text.data(), len);
        p = NewHeapString(shortString);
    }
    Trace("*NewStrX end " + std::to_string(reinterpret_cast<std::uintptr_t>(p)));
    return p;
}

void DisposeStrX(unsigned char*& heapString) {
    if (heapString)
        Trace("*DisposeStrX start " + std::to_string(reinterpret_cast<std::uintptr_t>(heapString)) + "/" +
              common::Cp1250ToUtf8(ReadHeapString(heapString)));
    else
        Trace("*DisposeStrX start for P=nil");
    DisposeHeapString(heapString);
    // Resets the caller's pointer so it does not keep the disposed address.
    heapString = nullptr;
    Trace("*DisposeStrX end");
}

int JeEMI100(std::string_view directory) {
    Trace("*JeEMI100 start");
    // The directory is cut to 255 characters before the store reads it.
    const int kind = store::ReadEMIKind(common::CutChars(directory, 255));
    Trace("*JeEMI100 end " + std::to_string(kind));
    return kind;
}

int GetOfficeNameAndFullName(std::string_view directory, std::string& name, std::size_t nameMax,
                             std::string& fullName, std::size_t fullNameMax) {
    Trace("*GetOfficeNameAndFullName in");
    int result = 0;
    auto take = [&](const common::RecordView& v) {
        name = common::CutChars(v.ShortStr(kOfficeName, 8), nameMax);
        fullName = common::CutChars(v.ShortStr(kOfficeFullName, 60, common::CodePage::kCp852), fullNameMax);
    };
    // With a session open, the other office's configuration record is read beside it and a failed
    // read gives 2. Without one, the office is opened just long enough to copy its name (string[8]
    // at 1024) and full name (CP852 string[60] at 1337), then the session is closed. Each value is
    // cut to its maximum length.
    if (MailVyxIsReady()) {
        // An open session keeps its office: the other record is read beside it.
        Bytes record, table;
        result = ReadEMIConfigurationCore(directory, record, table) ? 0 : 2;
        if (result == 0) take(common::RecordView(record));
    } else {
        Bytes entries;
        result = store::InitPostOffice(common::CutChars(directory, 255), entries);
        if (result == 0) {
            take(common::RecordView(std::span<const std::uint8_t>(GetEMIRecord(), kEmiRecordSize)));
            store::CloseSession();
        }
    }
    Trace("*GetOfficeNameAndFullName out");
    return result;
}

}  // namespace adminlib
