/*
 * Keeps the web administration's session records in one process-wide list, oldest first, guarded
 * by a mutex. NewAdminSession drops the oldest record when the list is full, draws a non-zero
 * random identifier not yet in use and appends a fresh record. FindAdminSession and
 * CloseAdminSession look records up by that identifier. SessionIdText and ParseSessionId convert
 * identifiers to and from the eight-digit hexadecimal form the pages carry.
 */
#include "engine/web_sessions.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace engine {
namespace {

// The web server may call the administration from its own thread, so the list is guarded; a record
// handed out is used by one request at a time.
struct Sessions {
    std::mutex mu;
    std::vector<std::unique_ptr<TServiceSettings>> list;  // oldest first
};

Sessions& All() {
    // This function-local static is built on first use.
    static Sessions sessions;
    return sessions;
}

bool InUse(const std::vector<std::unique_ptr<TServiceSettings>>& list, std::uint32_t id) {
    return std::any_of(list.begin(), list.end(), [id](const auto& s) { return s->SessionId == id; });
}

}  // namespace

TServiceSettings* NewAdminSession() {
    Sessions& all = All();
    std::lock_guard lock(all.mu);
    // Erasing the front frees the oldest record, so a pointer handed out earlier for it is no
    // longer valid.
    if (all.list.size() >= kMaxAdminSessions) all.list.erase(all.list.begin());
    std::uint32_t id = 0;
    // 0 marks the expert configuration's record, and an identifier names one session only.
    do {
        id = common::GetRandom().Next32();
    } while (id == 0 || InUse(all.list, id));
    auto record = std::make_unique<TServiceSettings>();
    record->SessionId = id;
    all.list.push_back(std::move(record));
    return all.list.back().get();
}

TServiceSettings* FindAdminSession(std::uint32_t id) {
    Sessions& all = All();
    std::lock_guard lock(all.mu);
    for (auto& s : all.list) {
        // The returned pointer outlives the lock; the list keeps owning the record.
        if (s->SessionId == id) return s.get();
    }
    return nullptr;
}

void CloseAdminSession(std::uint32_t id) {
    Sessions& all = All();
    std::lock_guard lock(all.mu);
    auto it =
        std::find_if(all.list.begin(), all.list.end(), [id](const auto& s) { return s->SessionId == id; });
    if (it != all.list.end()) all.list.erase(it);
}

std::size_t AdminSessionCount() {
    Sessions& all = All();
    std::lock_guard lock(all.mu);
    return all.list.size();
}

void ResetAdminSessions() {
    Sessions& all = All();
    std::lock_guard lock(all.mu);
    all.list.clear();
}

std::string SessionIdText(std::uint32_t id) {
    // Nine bytes: eight digits and the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", id);
    return text;
}

std::optional<std::uint32_t> ParseSessionId(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    std::uint32_t id = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            d = (c | 0x20) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // Eight hexadecimal digits are exactly 32 bits, so the value cannot overflow.
        id = id * 16 + static_cast<std::uint32_t>(d);
    }
    return id;
}

}  // namespace engine
