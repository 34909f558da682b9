/*
 * Keeps users' Internet aliases in MVYX.ALI in the launch directory. ReadAll parses the whole file
 * into AliasNode entries. wmSetAliasList replaces one user's entry and rewrites the whole file
 * atomically. wmGetAliasList hands a user's aliases back as a block on the core heap. Users are
 * matched by Key: the first 8 characters, upper-cased. wmGetUserAddressText instead reads a
 * separate index and data pair, MVYX.XII and MVYX.XIA.
 */
#include "outside/wmcore/aliases.h"

#include <cctype>
#include <cstring>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

std::filesystem::path AliasFile() { return HostPath(wmGetLaunchDir() + "MVYX.ALI"); }

// Only 8 characters count, and case is ignored. For example, "abcdefghij" becomes "ABCDEFGH".
std::string Key(std::string_view id) {
    std::string k(id.substr(0, 8));
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

// Entries: identifier string[8] (9 bytes), 16-bit length n, n bytes of zero-terminated texts.
std::vector<AliasNode> ReadAll() {
    std::vector<AliasNode> out;
    const auto bytes = common::ReadFileBytes(AliasFile());
    if (!bytes) return out;
    const common::RecordView v(*bytes);
    // Each entry needs its 11 header bytes: 9 for the identifier and 2 for the length.
    for (std::size_t off = 0; off + 11 <= bytes->size();) {
        AliasNode node{v.ShortStr(off, 8, common::CodePage::kRaw), {}};
        const std::size_t n = v.U16(off + 9);
        // A truncated entry ends the parse, and the entries before it are kept.
        if (off + 11 + n > bytes->size()) break;
        std::string text;
        // A zero byte after some text closes one alias. A zero byte with no text pending stops the
        // entry. Trailing text with no terminator is dropped.
        for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>((*bytes)[off + 11 + i]);
            if (c != '\0') {
                text += c;
            } else if (text.empty()) {
                break;
            } else {
                node.aliases.push_back(common::DecodeText(text, common::CodePage::kCp1250));
                text.clear();
            }
        }
        out.push_back(std::move(node));
        off += 11 + n;
    }
    return out;
}

}  // namespace

int wmSetAliasList(std::string_view userId, const char* block) {
    auto all = ReadAll();
    const std::string key = Key(userId);
    // Every entry under this key is removed, including duplicates.
    std::erase_if(all, [&](const AliasNode& n) { return n.userId == key; });
    AliasNode mine{key, {}};
    for (const char* p = block; p && *p; p += std::strlen(p) + 1) mine.aliases.emplace_back(p);
    // An empty or null block leaves the user with no entry at all.
    if (!mine.aliases.empty()) all.push_back(std::move(mine));
    std::vector<std::uint8_t> out;
    for (const auto& n : all) {
        std::string texts;
        for (const auto& a : n.aliases) texts += common::EncodeText(a, common::CodePage::kCp1250) + '\0';
        // This adds the closing empty text. For example, aliases "a" and "bc" become "a\0bc\0\0",
        // which is 6 bytes.
        texts += '\0';
        std::vector<std::uint8_t> entry(11, 0);
        common::RecordWriter w(entry);
        w.ShortStr(0, 8, n.userId, common::CodePage::kRaw);
        w.U16(9, static_cast<std::uint16_t>(texts.size()));
        out.insert(out.end(), entry.begin(), entry.end());
        out.insert(out.end(), texts.begin(), texts.end());
    }
    // A successful WriteFileAtomic yields 1, and a failure yields 0.
    return common::WriteFileAtomic(AliasFile(), out) ? 1 : 0;
}

char* wmGetAliasList(std::string_view userId) {
    std::string block;
    const std::string key = Key(userId);
    // If the key appears in several entries, the aliases of all of them are joined.
    for (const auto& n : ReadAll())
        if (n.userId == key)
            for (const auto& a : n.aliases) block += a + '\0';
    // A user with no aliases gets a block holding a single zero byte.
    block += '\0';
    void* mem = nullptr;
    wmGetMem(&mem, static_cast<std::uint32_t>(block.size()));
    if (mem) std::memcpy(mem, block.data(), block.size());
    // Null when wmGetMem gave no memory; otherwise the caller releases it with wmFreeMem.
    return static_cast<char*>(mem);
}

std::vector<AliasNode> wmGetAllUserInternetAddress2() { return ReadAll(); }

std::string wmGetUserAddressText(std::string_view userId) {
    const std::string dir = wmGetLaunchDir();
    const auto index = common::ReadFileBytes(HostPath(dir + "MVYX.XII"));
    const auto data = common::ReadFileBytes(HostPath(dir + "MVYX.XIA"));
    // The index has a 28-byte header, with the entry count as a 16-bit value at offset 26.
    if (!index || !data || index->size() < 28) return {};
    const common::RecordView iv(*index);
    const std::size_t count = iv.U16(26);
    // The index size must match exactly. For a count of 3 it must be 28 + 39 = 67 bytes; otherwise
    // nothing is found.
    if (index->size() != 28 + 13 * count) return {};
    const std::string key = Key(userId);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t off = 28 + 13 * i;
        if (iv.ShortStr(off, 8, common::CodePage::kRaw) != key) continue;
        // Each 13-byte index entry holds the key at 0 and a 32-bit offset into the data file at 9.
        // The data record is 138 bytes, with the address text at 9.
        const std::size_t at = iv.U32(off + 9);
        // The first matching key decides the result. If its record runs past the end of the data
        // file, the result is empty and no further entries are searched.
        if (at + 138 > data->size()) return {};
        return common::RecordView(std::span<const std::uint8_t>(data->data() + at, 138)).ShortStr(9, 128);
    }
    return {};
}

}  // namespace wmcore
