/*
 * Builds TMessageListNode chains from two sources: a directory's message files, sorted by the
 * hexadecimal number in their names, and the archive's per-day index files, in index order. Both
 * builders append through Chain, which takes each node from the core heap and links it at the
 * tail. If building stops early, Chain's destructor frees every node made so far; only Release
 * hands the chain to the caller. In directory lists the identifier comes from the file name; in
 * archive lists it comes from the envelope's number, or its date when the number is 0.
 */
#include "outside/wmcore/message_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/record.h"
#include "compat/win/paths.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr int kErrDirectory = 1;
constexpr int kErrNoMemory = 5;
constexpr int kErrNoArchive = 58;
constexpr std::size_t kIdLen = 8;
constexpr std::size_t kExtensionMax = 4;
constexpr std::size_t kPathMax = 255;
constexpr std::uint16_t kLastDay = 31;

// The chain under construction; whatever is not handed out is given back to the heap.
class Chain {
public:
    // After Release head_ is nil, so a handed-out chain is never freed here.
    ~Chain() { wmFreeMessageList(&head_); }
    // The identifier is stored length-first in a 9-byte field, so it must be at most 8 bytes;
    // every caller passes HexId output, which is 8 digits for any 32-bit value. Answers false when
    // wmGetMem yields nil.
    bool Append(std::string_view id, const std::uint8_t* envelope) {
        void* block = nullptr;
        wmGetMem(&block, sizeof(TMessageListNode));
        if (block == nullptr) return false;
        auto* node = static_cast<TMessageListNode*>(block);
        node->messageId[0] = static_cast<unsigned char>(id.size());
        std::memcpy(node->messageId + 1, id.data(), id.size());
        std::memcpy(node->envelope, envelope, kEnvelopeSize);
        node->next = nullptr;
        *tail_ = node;
        tail_ = &node->next;
        return true;
    }
    TMessageListNode* Release() { return std::exchange(head_, nullptr); }

private:
    TMessageListNode* head_ = nullptr;
    // tail_ always points at the link to fill next, starting at head_, so each append is
    // constant-time and keeps order.
    TMessageListNode** tail_ = &head_;
};

// Accepts exactly 8 hex digits in either case; for example, "0000001a" gives 26. Eight digits
// always fit in 32 bits.
std::optional<std::uint32_t> HexNumber(std::string_view text) {
    if (text.size() != kIdLen) return std::nullopt;
    std::uint32_t n = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                    ? c - '0'
                                                    : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    return n;
}

// Always 8 upper-case, zero-padded digits.
std::string HexId(std::uint32_t n) {
    char id[16];
    std::snprintf(id, sizeof id, "%08X", n);
    return id;
}

// A store directory with its trailing separator.
std::string WithSeparator(std::string_view dir) {
    // Adds a '/' when the path starts with '/', else a backslash. An empty path stays empty, and
    // for example "C:\MAIL" becomes "C:\MAIL\".
    std::string d(dir);
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += d.front() == '/' ? '/' : '\\';
    return d;
}

// The envelope's message identifier: its number, or its date when it has none.
std::string EnvelopeId(const std::uint8_t* envelope) {
    const common::RecordView env(std::span<const std::uint8_t>(envelope, kEnvelopeSize));
    const std::uint32_t number = env.U32(envelope::kMessageNumber);
    return HexId(number != 0 ? number : env.U32(envelope::kDate));
}

// The envelope that heads a message file; false when the file cannot be read or is shorter.
bool ReadEnvelope(const std::filesystem::path& path, std::uint8_t* envelope) {
    std::ifstream in(path, std::ios::binary);
    return in && in.read(reinterpret_cast<char*>(envelope), kEnvelopeSize) &&
           in.gcount() == static_cast<std::streamsize>(kEnvelopeSize);
}

}  // namespace

// The flags, selector and messageId are accepted and ignored.
int wmGetMessageList(TMessageListNode** head, std::string_view extension, std::string_view directory,
                     std::uint8_t /*unsortedMail*/, std::uint8_t /*sharedFolder*/, std::uint8_t /*flag3*/,
                     std::uint8_t /*flag4*/, std::uint32_t /*selector*/, std::string_view /*messageId*/) {
    if (head == nullptr) return kErrNoMemory;
    *head = nullptr;
    // The directory is cut to 255 characters before the separator is added.
    const std::string dir = WithSeparator(common::CutChars(directory, kPathMax));
    if (dir.empty() || !win::DirectoryExists(dir)) return kErrDirectory;
    // The extension is cut to 4 characters. With ".ZAS", only names of exactly 12 characters whose
    // first 8 are hex digits are kept.
    const std::string ext = common::CutChars(extension, kExtensionMax);
    std::vector<std::pair<std::uint32_t, std::string>> found;
    for (const std::string& name : win::FindFiles(dir, "*" + ext)) {
        if (name.size() != kIdLen + ext.size()) continue;
        if (const auto n = HexNumber(std::string_view(name).substr(0, kIdLen))) found.emplace_back(*n, name);
    }
    // Sorts by number, then by name. "0000001a.ZAS" and "0000001A.ZAS" are both kept, and both
    // nodes get the identifier "0000001A".
    std::sort(found.begin(), found.end());
    Chain chain;
    std::uint8_t envelope[kEnvelopeSize];
    for (const auto& [number, name] : found) {
        // Unreadable or too-short files are skipped without an error.
        if (!ReadEnvelope(HostPath(dir + name), envelope)) continue;
        // Returning here lets Chain free the partial list, and *head stays nil from the start of
        // the call.
        if (!chain.Append(HexId(number), envelope)) return kErrNoMemory;
    }
    *head = chain.Release();
    return 0;
}

void wmFreeMessageList(TMessageListNode** head) {
    if (head == nullptr) return;
    while (TMessageListNode* node = *head) {
        *head = node->next;
        wmFreeMem(node);
    }
}

int wmGetArchiveMessageList(std::uint16_t year, std::uint16_t month, std::uint8_t direction,
                            std::uint32_t userId, std::uint16_t day, TMessageListNode** head,
                            std::uint8_t wholeMonth) {
    if (head == nullptr) return kErrNoMemory;
    *head = nullptr;
    const std::string root = wmGetArchiveDir();
    // An empty archive setting and a missing directory give the same error.
    if (root.empty() || !win::DirectoryExists(root)) return kErrNoArchive;
    char monthDir[32];
    // The year is written unpadded and the month in two digits; day files are unpadded, so day 7
    // reads "7.IND".
    std::snprintf(monthDir, sizeof monthDir, "%u\\%02u\\", static_cast<unsigned>(year), static_cast<unsigned>(month));
    const std::string base = WithSeparator(root) + monthDir;
    const bool allDays = wholeMonth != 0 || day == 0;
    const std::uint16_t first = allDays ? 1 : day;
    const std::uint16_t last = allDays ? kLastDay : day;
    Chain chain;
    // A day with no index file is skipped, so a period without any index yields an empty list and
    // 0.
    for (std::uint16_t d = first; d <= last; ++d) {
        const auto bytes = common::ReadFileBytes(HostPath(base + std::to_string(d) + ".IND"));
        if (!bytes) continue;
        // A torn last entry (an archiving cut short) is not listed.
        for (std::size_t at = 0; at + kArchiveIndexEntrySize <= bytes->size(); at += kArchiveIndexEntrySize) {
            const common::RecordView entry(std::span<const std::uint8_t>(bytes->data() + at, kArchiveIndexEntrySize));
            // Only entries for this user and direction are listed, and they keep the index's
            // order.
            if (entry.U32(kArchiveIndexUser) != userId || entry.U8(kArchiveIndexDirection) != direction) continue;
            const std::uint8_t* envelope = bytes->data() + at + kArchiveIndexEnvelope;
            if (!chain.Append(EnvelopeId(envelope), envelope)) return kErrNoMemory;
        }
    }
    *head = chain.Release();
    return 0;
}

// Writes the same offsets the archive reader parses; entry must hold kArchiveIndexEntrySize bytes.
void EncodeArchiveIndexEntry(std::uint8_t* entry, std::uint32_t userId, std::uint8_t direction,
                             const std::uint8_t* envelope) {
    common::RecordWriter w(std::span<std::uint8_t>(entry, kArchiveIndexEntrySize));
    w.U32(kArchiveIndexUser, userId);
    w.U8(kArchiveIndexDirection, direction);
    std::memcpy(entry + kArchiveIndexEnvelope, envelope, kEnvelopeSize);
}

}  // namespace wmcore
