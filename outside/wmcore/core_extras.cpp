/*
 * Collects small core services: a check word built on the reflected CRC-32 polynomial, a
 * mutex-guarded map of numbered texts, the name-to-domains table kept as an index file and a data
 * file in the launch directory, and connection request files in the system directory. Every domain
 * call reads both files afresh through ReadDomainTable. wmSetDomains edits that in-memory copy,
 * and WriteDomainTable then replaces both files, data first. Names are matched through UpperName,
 * so lookups ignore ASCII case.
 */
#include "outside/wmcore/core_extras.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr std::size_t kDomainNameLen = 30;
constexpr std::size_t kDomainIndexHeader = 4;                      // 32-bit count
// Each index entry is 39 bytes: the name as a length byte plus 30 characters, then the data offset
// and the data length. Two names therefore make an 82-byte index.
constexpr std::size_t kDomainIndexEntry = 1 + kDomainNameLen + 8;  // name, 32-bit offset, 32-bit length

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // This is the standard reflected CRC-32 polynomial. The table is built once, on first
            // use, by a function-local static initialiser, which C++ makes thread-safe.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

struct Texts2 {
    std::mutex mu;
    std::map<std::uint8_t, std::string> texts;
};
Texts2& TextTable2() {
    // The table is allocated and never freed, so it outlives static destruction and stays usable
    // from other objects' destructors.
    static Texts2* t = new Texts2;
    return *t;
}

std::string UpperName(std::string_view name) {
    // The name is cut to 30 bytes after encoding to CP1250, to match the stored field. Only ASCII
    // a to z are raised, so other letters keep their case.
    std::string out = common::EncodeText(name, common::CodePage::kCp1250).substr(0, kDomainNameLen);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return common::DecodeText(out, common::CodePage::kCp1250);
}

using DomainTable = std::vector<std::pair<std::string, std::vector<std::string>>>;

bool ReadDomainTable(DomainTable& out) {
    out.clear();
    const std::string dir = wmGetLaunchDir();
    const auto index = common::ReadFileBytes(HostPath(dir + "MAILVYX.DDI"));
    if (!index) return true;  // no domains yet
    const auto data = common::ReadFileBytes(HostPath(dir + "MAILVYX.DDA"));
    // An index present without its data file, or too short to hold its count, counts as damage;
    // every caller then sees an empty table or a failure.
    if (!data || index->size() < kDomainIndexHeader) return false;
    const common::RecordView iv(*index);
    const std::size_t count = iv.U32(0);
    // The size must match the count exactly, so a truncated or padded index is rejected rather
    // than read in part.
    if (index->size() != kDomainIndexHeader + count * kDomainIndexEntry) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDomainIndexHeader + i * kDomainIndexEntry;
        const std::size_t off = iv.U32(at + 1 + kDomainNameLen), len = iv.U32(at + 5 + kDomainNameLen);
        // The bound is written as len > size - off so that the check itself cannot overflow.
        if (off > data->size() || len > data->size() - off) return false;
        std::vector<std::string> domains;
        std::string text;
        for (std::size_t p = off; p < off + len; ++p) {
            const char c = static_cast<char>((*data)[p]);
            if (c != '\0') {
                text += c;
                continue;
            }
            // Each domain ends with a NUL and an empty string ends the list, so the stored run for
            // the domains a and b is a, NUL, b, NUL, NUL.
            if (text.empty()) break;
            domains.push_back(common::DecodeText(text, common::CodePage::kCp1250));
            text.clear();
        }
        out.emplace_back(iv.ShortStr(at, kDomainNameLen), std::move(domains));
    }
    return true;
}

bool WriteDomainTable(const DomainTable& table) {
    std::string data;
    std::vector<std::uint8_t> index(kDomainIndexHeader + table.size() * kDomainIndexEntry, 0);
    common::RecordWriter w(index);
    w.U32(0, static_cast<std::uint32_t>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::size_t at = kDomainIndexHeader + i * kDomainIndexEntry;
        const std::size_t off = data.size();
        for (const auto& d : table[i].second) data += common::EncodeText(d, common::CodePage::kCp1250) + '\0';
        data += '\0';
        w.ShortStr(at, kDomainNameLen, table[i].first);
        w.U32(at + 1 + kDomainNameLen, static_cast<std::uint32_t>(off));
        w.U32(at + 5 + kDomainNameLen, static_cast<std::uint32_t>(data.size() - off));
    }
    const std::string dir = wmGetLaunchDir();
    // Data first: an index never points past the data it was written with.
    return !common::WriteFileAtomic(HostPath(dir + "MAILVYX.DDA"), data) &&
           !common::WriteFileAtomic(HostPath(dir + "MAILVYX.DDI"), std::span<const std::uint8_t>(index));
}

}  // namespace

// No final inversion is applied, so the result can be passed back as *start to continue over the
// next buffer. A null length or null buffer processes no bytes and returns the start value
// unchanged.
std::uint32_t wmCoreChecksum(const void* buffer, const std::uint32_t* length, const std::uint32_t* start) {
    std::uint32_t c = start ? *start : 0xFFFFFFFFu;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    const std::uint32_t n = length && p ? *length : 0;
    const auto& table = CrcTable();
    for (std::uint32_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c;
}

std::string wmGetCoreText2(std::uint8_t number) {
    std::lock_guard lock(TextTable2().mu);
    const auto it = TextTable2().texts.find(number);
    return it == TextTable2().texts.end() ? std::string() : it->second;
}

void SetCoreText2(std::uint8_t number, std::string_view text) {
    std::lock_guard lock(TextTable2().mu);
    TextTable2().texts[number] = std::string(text);
}

void ResetCoreTexts2() {
    std::lock_guard lock(TextTable2().mu);
    TextTable2().texts.clear();
}

std::vector<std::string> wmGetDomains(std::string_view name) {
    DomainTable table;
    if (!ReadDomainTable(table)) return {};
    const std::string key = UpperName(name);
    for (auto& [n, domains] : table)
        if (n == key) return domains;
    return {};
}

bool wmSetDomains(std::string_view name, const std::vector<std::string>& domains) {
    DomainTable table;
    if (!ReadDomainTable(table)) return false;
    const std::string key = UpperName(name);
    // An empty name is refused before anything is written.
    if (key.empty()) return false;
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == key; });
    // An empty list removes the name. A name already present is replaced in place and new names go
    // to the end, so the order of first insertion survives.
    if (domains.empty()) {
        if (it != table.end()) table.erase(it);
    } else if (it != table.end()) {
        it->second = domains;
    } else {
        table.emplace_back(key, domains);
    }
    return WriteDomainTable(table);
}

std::vector<std::pair<std::string, std::vector<std::string>>> wmGetAllDomains() {
    DomainTable table;
    if (!ReadDomainTable(table)) return {};
    return table;
}

int wmRequestConnection(std::string_view officeId) {
    const std::string system = wmGetSystemDir();
    if (system.empty() || officeId.empty()) return 1;
    std::string name(officeId.substr(0, 8));
    // The office id is cut to 8 characters and serves both as the file name and as the file's
    // contents. As in WriteDomainTable, a true result from WriteFileAtomic is treated as failure,
    // giving 2.
    return common::WriteFileAtomic(HostPath(system + name + ".RQC"), name) ? 2 : 0;
}

}  // namespace wmcore
