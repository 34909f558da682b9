/*
 * Reads and writes the account list file in a configuration directory, and resolves login names,
 * user ids and mail user names from it. The file is a header with a record count, followed by
 * fixed-size records that hold the login name, user id and full name as code page 852 short
 * strings. Reading rejects any file whose size does not match its count exactly. The lookups
 * compare names and ids without regard to ASCII case, and store the matched full name in the
 * session. wmGetMailUserName asks the NetWare bindery or the loaded record instead when the mail
 * type calls for it.
 */
#include "outside/wmcore/user_lists.h"

#include <cctype>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr std::uint8_t kAccountListKind = 1;
constexpr std::size_t kConfiguredUserName = 1141;  // of the configuration record, string[30]

// A backslash is added only when the directory lacks a trailing separator of either kind, so an
// empty directory gives the bare file name.
std::string ListPath(std::string_view configDir) {
    std::string p(configDir);
    if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
    return p + std::string(kAccountListFile);
}

// Upper-cases one byte at a time with std::toupper, so only single-byte letters change.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A user id text is exactly 8 hex digits in either case, except that the first may also be S. For
// example, s000001A passes and 0000001G fails.
bool IsUserIdText(std::string_view id) {
    if (id.size() != 8) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
        if (!std::isxdigit(static_cast<unsigned char>(c)) && !(i == 0 && c == 'S')) return false;
    }
    return true;
}

}  // namespace

bool ReadAccountList(std::string_view configDir, std::vector<Account>& accounts) {
    accounts.clear();
    const auto bytes = common::ReadFileBytes(HostPath(ListPath(configDir)));
    // A missing file, or one shorter than the header, fails and leaves the accounts empty.
    if (!bytes || bytes->size() < kListHeaderSize) return false;
    common::RecordView v(*bytes);
    const std::size_t count = v.U16(kListCountOffset);
    // For example, a count of 2 needs exactly the header size plus two record sizes. Any bytes
    // beyond that, or any missing, fail the whole read.
    if (bytes->size() != kListHeaderSize + count * kAccountRecordSize) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kListHeaderSize + i * kAccountRecordSize;
        // Each record holds the login name at 0 (30 characters), the user id at 31 (8) and the
        // full name at 40 (30), each after its length byte.
        accounts.push_back({v.ShortStr(at, 30, common::CodePage::kCp852), v.ShortStr(at + 31, 8, common::CodePage::kCp852),
                            v.ShortStr(at + 40, 30, common::CodePage::kCp852)});
    }
    return true;
}

bool WriteAccountList(std::string_view configDir, const std::vector<Account>& accounts) {
    std::vector<std::uint8_t> bytes(kListHeaderSize + accounts.size() * kAccountRecordSize);
    common::RecordWriter w(bytes);
    w.U8(0, kAccountListKind);
    // The header gets kind 1 and a four-character version string before the count.
    w.ShortStr(1, 4, "2.00", common::CodePage::kRaw);
    w.U16(kListCountOffset, static_cast<std::uint16_t>(accounts.size()));
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const std::size_t at = kListHeaderSize + i * kAccountRecordSize;
        w.ShortStr(at, 30, accounts[i].loginName, common::CodePage::kCp852);
        w.ShortStr(at + 31, 8, accounts[i].userId, common::CodePage::kCp852);
        w.ShortStr(at + 40, 30, accounts[i].fullName, common::CodePage::kCp852);
        // Each record ends with the byte L at offset 71; reading does not check it.
        w.U8(at + 71, 'L');
    }
    // A zero result from WriteFileAtomic is taken as success, and the whole file is replaced.
    return !common::WriteFileAtomic(HostPath(ListPath(configDir)), std::span<const std::uint8_t>(bytes));
}

// Returns 1 for an empty name, 3 when the list cannot be read, and 2 when no login name matches.
// On the first match it returns 0, with the user id and the session's full name set.
int wmFindLANUser(std::string_view loginName, std::string& idText, std::uint8_t /*flag*/) {
    if (loginName.empty()) return 1;
    std::vector<Account> accounts;
    if (!ReadAccountList(wmGetLaunchDir(), accounts)) return 3;
    const std::string key = UpperAscii(loginName);
    for (const auto& a : accounts) {
        if (UpperAscii(a.loginName) != key) continue;
        idText = a.userId;
        wmSetUserFullName(a.fullName);
        return 0;
    }
    return 2;
}

// Gives the same results as wmFindLANUser, but matches by user id, which must pass IsUserIdText,
// and fills in the login name.
int wmCheckAssociatedUser(std::string& loginName, std::string_view userId, std::uint8_t /*flag*/) {
    if (!IsUserIdText(userId)) return 1;
    std::vector<Account> accounts;
    if (!ReadAccountList(wmGetLaunchDir(), accounts)) return 3;
    for (const auto& a : accounts) {
        if (UpperAscii(a.userId) != UpperAscii(userId)) continue;
        loginName = a.loginName;
        wmSetUserFullName(a.fullName);
        return 0;
    }
    return 2;
}

bool wmGetMailUserName(std::string& name, std::string_view userId) {
    if (!IsUserIdText(userId)) return false;
    const std::string id = UpperAscii(userId);
    const std::uint8_t type = wmGetMailType();
    if (type == kMailNet) {
        // Ids starting with S are turned away here, so stoul below parses only hex digits into the
        // bindery object id.
        if (id[0] == 'S') return false;
        const std::string found = wmGetBinderyObjectName(static_cast<std::uint32_t>(std::stoul(id, nullptr, 16)));
        if (found.empty()) return false;
        name = found;
        return true;
    }
    if (type == kMailRm || type == kMailRmv) {
        const std::uint8_t* record = wmGetEMIPointer();
        // For these mail types only id 00000001 has a name: the user name from the configuration
        // record.
        if (record == nullptr || id != "00000001") return false;
        name = common::RecordView(std::span<const std::uint8_t>(record, kEmiRecordSize)).ShortStr(kConfiguredUserName, 30);
        return true;
    }
    // Any other mail type looks the id up in the account list and answers with the login name.
    std::vector<Account> accounts;
    if (!ReadAccountList(wmGetLaunchDir(), accounts)) return false;
    for (const auto& a : accounts) {
        if (UpperAscii(a.userId) != id) continue;
        name = a.loginName;
        return true;
    }
    return false;
}

}  // namespace wmcore
