/*
 * Reads the office's record files into blocks of the core's heap and decides whether a user may
 * send to another office. Each reader builds a host path from a session directory, reads the whole
 * file, checks its size and hands out a fixed-size copy made by HeapCopy, which the caller frees
 * with wmFreeMem. The Internet configuration's password is unscrambled in that copy.
 */
#include "outside/wmcore/records.h"

#include <cstring>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

// Allocates `room` bytes and copies at most that many from `data`; returns null when the
// allocation fails.
std::uint8_t* HeapCopy(const std::uint8_t* data, std::size_t size, std::size_t room) {
    void* block = nullptr;
    wmGetMem(&block, static_cast<std::uint32_t>(room));
    if (!block) return nullptr;
    std::memcpy(block, data, size < room ? size : room);
    return static_cast<std::uint8_t*>(block);
}

std::string IdKey(std::string_view userId) {
    std::string id(userId.substr(0, 8));
    for (char& c : id)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return id;
}

// Reads an identifier as hex: blanks are skipped, "S" is taken as 0 and any other non-hex
// character also counts as 0. For example, "S12" gives 0x012, which is 18.
std::uint32_t IdNumber(std::string_view id) {
    std::uint32_t v = 0;
    for (char c : id) {
        if (c == ' ') continue;
        if (c == 'S' || c == 's') c = '0';
        const int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : 0;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

}  // namespace

void ScrambleShortString(std::uint8_t* s) {
    if (!s) return;
    const int len = s[0];
    if (len < 2) return;
    // There is one round per group size g from 2 to len. Each round XORs every byte with its
    // position, swaps the first and last byte of each whole g-byte group, then XORs each byte with
    // its still unchanged successor. For example, len 5 with g 2 swaps bytes 1-2 and 3-4 and
    // leaves byte 5.
    for (int g = 2; g <= len; ++g) {
        for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
        for (int d = 0; d <= len / g - 1; ++d) std::swap(s[d * g + 1], s[(d + 1) * g]);
        for (int j = 1; j <= len - 1; ++j) s[j] ^= s[j + 1];
    }
}

void UnscrambleShortString(std::uint8_t* s) {
    if (!s) return;
    const int len = s[0];
    if (len < 2) return;
    // The rounds run in reverse order, each undoing its steps backwards. The successor XOR is
    // undone from the end, where each s[j + 1] has already been restored.
    for (int g = len; g >= 2; --g) {
        for (int j = len - 1; j >= 1; --j) s[j] ^= s[j + 1];
        for (int d = len / g - 1; d >= 0; --d) std::swap(s[d * g + 1], s[(d + 1) * g]);
        for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
    }
}

std::uint8_t* wmReadOfficeRecord(std::string_view name) {
    const std::string system = wmGetSystemDir();
    if (system.empty() || name.empty()) return nullptr;
    const auto bytes = common::ReadFileBytes(HostPath(system + std::string(name.substr(0, 12))));
    if (!bytes || bytes->empty()) return nullptr;
    return HeapCopy(bytes->data(), bytes->size(), kOfficeRecordSize);
}

int wmReadInternetConfig(std::uint8_t** record) {
    if (record) *record = nullptr;
    const auto bytes = common::ReadFileBytes(HostPath(wmGetLaunchDir() + "MVYX.INT"));
    if (!bytes || bytes->size() < kInternetConfigSize) return 1;
    std::uint8_t* copy = HeapCopy(bytes->data(), kInternetConfigSize, kInternetConfigSize);
    if (!copy) return 2;
    // The length byte is capped at 63 before unscrambling, so the unscrambler never works on more
    // than 63 characters of the field.
    if (copy[kInternetPasswordOffset] > 63) copy[kInternetPasswordOffset] = 63;
    UnscrambleShortString(copy + kInternetPasswordOffset);
    if (record)
        *record = copy;
    else
        wmFreeMem(copy);
    return 0;
}

int wmGetUserX400Record(std::string_view userId, std::uint8_t** record) {
    if (record) *record = nullptr;
    const std::string dir = wmGetLaunchDir();
    const auto index = common::ReadFileBytes(HostPath(dir + "MVYX.X4I"));
    if (!index) return 1;
    // Header 28 bytes (count at 26), then 13-byte entries: identifier string[8], 32-bit data offset.
    if (index->size() < 28) return 3;
    const common::RecordView iv(*index);
    const std::size_t count = iv.U16(26);
    // The file must be exactly the header plus count entries; count 2, for example, needs 54
    // bytes, and any other size counts as damaged.
    if (index->size() != 28 + 13 * count) return 3;
    const std::string key = IdKey(userId);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t off = 28 + 13 * i;
        if (iv.ShortStr(off, 8, common::CodePage::kRaw) != key) continue;
        const auto data = common::ReadFileBytes(HostPath(dir + "MVYX.X4A"));
        const std::size_t at = iv.U32(off + 9);
        if (!data || at + kX400RecordSize > data->size()) return 3;
        std::uint8_t* copy = HeapCopy(data->data() + at, kX400RecordSize, kX400RecordSize);
        if (!copy) return 2;
        if (record)
            *record = copy;
        else
            wmFreeMem(copy);
        return 0;
    }
    return 1;
}

bool wmMaySendToOffice(std::string_view officeName, std::string_view userId) {
    const std::string system = wmGetSystemDir();
    if (officeName.empty() || system.empty()) return true;
    const auto table = common::ReadFileBytes(HostPath(system + std::string(officeName.substr(0, 8)) + ".GUS"));
    if (!table || table->size() < 5) return true;  // no table: every user may reach the office
    const std::uint32_t user = userId.empty() ? wmGetUserId() : IdNumber(userId);
    if (user == 1) return true;
    const common::RecordView v(*table);
    // Five-byte entries follow the 5-byte header, each a 32-bit user id and a flag byte. The first
    // entry with the user's id decides, and a nonzero flag admits the user. Users not listed are
    // admitted only when the header's first 32 bits hold 1.
    for (std::size_t off = 5; off + 5 <= table->size(); off += 5)
        if (v.U32(off) == user) return v.U8(off + 4) != 0;
    return v.U32(0) == 1;
}

}  // namespace wmcore
