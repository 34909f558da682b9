/*
 * Collects (address, user key) pairs from two sources: first the aliases the store core returns
 * per user, then the address texts that MVYX.XII indexes in MVYX.XIA. Both passes look the user ID
 * up in the account list (plus the post boxes when asked) and turn it into a key through KeyOf.
 * Both then feed one PairBuilder, so the first-only and primary-marking rules also see the pairs
 * the first pass added. The domain from the Internet configuration completes addresses that have
 * no '@'.
 */
#include "adminlib/internet_addresses.h"

#include <algorithm>
#include <cstring>

#include "adminlib/admin_log.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/aliases.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"

namespace adminlib {
namespace {

// The index is a 28-byte header with the entry count at offset 26, then 13-byte entries. Each
// entry holds an 8-character user ID and, at offset 9, the position of a 138-byte record in the
// data file. That record's address text is a short string at offset 9.
constexpr std::size_t kIndexHeader = 28, kIndexEntry = 13, kAddressRecord = 138;

std::string KeyOf(const AccountEntry& user, KeyKind kind) {
    switch (kind) {
        case KeyKind::kUserId: return user.userId;
        case KeyKind::kName: return user.loginName;
        case KeyKind::kUserIdAndName: return user.userId + user.loginName;
    }
    return user.userId;
}

// Builds the list as pairs are put at its head; the final list reads head first.
class PairBuilder {
public:
    PairBuilder(bool markPrimary) : markPrimary_(markPrimary) {}
    void Add(std::string address, std::string key) { pairs_.emplace_back(std::move(address), std::move(key)); }
    bool Has(const std::string& address, const std::string& key) const {
        return std::any_of(pairs_.begin(), pairs_.end(),
                           [&](const auto& p) { return p.first == address && SameKey(p.second, key); });
    }
    bool UserHasPair(const std::string& key) const {
        return std::any_of(pairs_.begin(), pairs_.end(), [&](const auto& p) { return SameKey(p.second, key); });
    }
    // Pairs are kept in the order they were added and reversed here, so the last pair added comes
    // first: aliases a then b of one user come out as b, a.
    StringPairList Take() { return StringPairList(pairs_.rbegin(), pairs_.rend()); }

private:
    // With primary marking a key may carry a "*"; keys then compare on their first 8 characters.
    bool SameKey(const std::string& a, const std::string& b) const {
        // For example, the keys "0000001A*" and "0000001A" match, so Has and UserHasPair also find
        // starred keys.
        return markPrimary_ ? a.substr(0, 8) == b.substr(0, 8) : a == b;
    }
    bool markPrimary_;
    StringPairList pairs_;
};

// Commas and semicolons count as spaces, and runs of spaces give no empty words: "a@x, b;c" yields
// a@x, b and c.
std::vector<std::string> Words(std::string text) {
    for (char& c : text)
        if (c == ',' || c == ';') c = ' ';
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = text.find_first_not_of(' ', pos);
        if (b == std::string::npos) break;
        const auto e = text.find(' ', b);
        out.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
        pos = e == std::string::npos ? text.size() : e;
    }
    return out;
}

}  // namespace

int ReadUserListFile(std::string_view storePath, std::vector<AccountEntry>& entries) {
    return wmcore::ReadAccountFile(storePath, entries) == wmcore::ListFileState::kDamaged ? 18 : 0;
}

int ReadUserList(std::string_view fileName, std::vector<AccountEntry>& entries) {
    return ReadUserListFile(wmcore::wmGetLaunchDir() + std::string(fileName), entries);
}

int GetAllUserInternetAddress2(KeyKind keyKind, bool withPostBoxes, bool firstOnly, bool markPrimary,
                               bool addDomain, StringPairList& list) {
    Trace("GetAllUserInternetAddress2");
    list.clear();
    std::uint8_t* inet = nullptr;
    const int ir = wmcore::wmReadInternetConfig(&inet);
    if (ir != 0) return ir;
    const std::string domain =
        common::RecordView(std::span<const std::uint8_t>(inet, wmcore::kInternetConfigSize)).ShortStr(956, 255);
    wmcore::wmFreeMem(inet);

    std::vector<AccountEntry> users, boxes;
    // A damaged list ends the call with 18 before any pair is built.
    if (const int r = ReadUserList("MVYX.ACC", users); r != 0) return r;
    if (withPostBoxes) {
        if (const int r = ReadUserList("MVYX.SES", boxes); r != 0) return r;
        users.insert(users.end(), boxes.begin(), boxes.end());
    }
    // This is a linear search over the accounts and then the post boxes; the first entry with a
    // matching ID wins.
    auto findUser = [&](const std::string& id) -> const AccountEntry* {
        for (const auto& u : users)
            if (u.userId == id) return &u;
        return nullptr;
    };
    auto withDomain = [&](std::string address) {
        if (addDomain && address.find('@') == std::string::npos) address += "@" + domain;
        return address;
    };

    PairBuilder pairs(markPrimary);
    for (const auto& node : wmcore::wmGetAllUserInternetAddress2()) {
        const AccountEntry* user = findUser(node.userId);
        if (!user) continue;
        const std::string key = KeyOf(*user, keyKind);
        bool first = true;
        for (const auto& alias : node.aliases) {
            // Core aliases are added without a duplicate check. With markPrimary, only the first
            // alias of each node gets the '*'.
            pairs.Add(withDomain(alias), markPrimary && first ? key + "*" : key);
            first = false;
            if (firstOnly) break;
        }
    }

    int result = 0;
    const std::string dir = wmcore::wmGetLaunchDir();
    const auto index = common::ReadFileBytes(wmcore::HostPath(dir + "MVYX.XII"));
    const auto data = common::ReadFileBytes(wmcore::HostPath(dir + "MVYX.XIA"));
    // When either file is missing or cannot be read, the index pass is skipped and the result
    // stays 0.
    if (index && data) {
        // An index shorter than its header returns 608 with the list still empty, because the
        // collected pairs are only handed over at the end.
        if (index->size() < kIndexHeader) return 608;
        const common::RecordView iv(*index);
        const std::size_t count = iv.U16(26);
        std::size_t read = 0;
        for (std::size_t off = kIndexHeader; read < count && off + kIndexEntry <= index->size(); off += kIndexEntry) {
            const std::size_t at = iv.U32(off + 9);
            // Reading stops at the first entry whose record would run past the end of the data
            // file, and that entry is not counted as read.
            if (at + kAddressRecord > data->size()) break;
            ++read;
            const AccountEntry* user = findUser(iv.ShortStr(off, 8, common::CodePage::kRaw));
            if (!user) continue;
            const std::string key = KeyOf(*user, keyKind);
            const common::RecordView rec(std::span<const std::uint8_t>(data->data() + at, kAddressRecord));
            for (const auto& word : Words(rec.ShortStr(9, 128))) {
                const std::string address = withDomain(word);
                // With firstOnly, a user who already got an address, from the core or from an
                // earlier index entry, gets nothing more.
                if (firstOnly && pairs.UserHasPair(key)) break;
                if (pairs.Has(address, key)) continue;
                // The '*' goes only to a user's first pair overall, so an index address is marked
                // only when the core gave that user no alias.
                pairs.Add(address, markPrimary && !pairs.UserHasPair(key) ? key + "*" : key);
                if (firstOnly) break;
            }
        }
        // If fewer entries were read than the header count, the result is 608, but the pairs
        // collected so far are still returned.
        if (read != count) result = 608;
    }
    list = pairs.Take();
    return result;
}

void DisposeStringPairList(StringPairList& list) {
    list.clear();
    // shrink_to_fit asks the vector to release its capacity as well, not only its elements.
    list.shrink_to_fit();
}

}  // namespace adminlib
