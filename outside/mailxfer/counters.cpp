/*
 * Keeps mail sessions as fixed-size little-endian byte records, and the eight traffic counters, in
 * one mutex-guarded singleton that the control functions fill and the public getters read.
 * AddSession encodes each field at its header offset into a zeroed record, and GetSessionList
 * hands out pointers into the owned records. Time stamps are seconds since the 1970 epoch,
 * converted to and from date-time days. TwoUnsignedLongsToLong scales 64-bit counts for display.
 */
#include "outside/mailxfer/counters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/mailxfer/stand_in.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {

using SessionRecord = std::array<std::uint8_t, kSessionRecordSize>;

// Each record sits behind its own unique_ptr, so it keeps a fixed address while the vector grows;
// pointers from GetSessionList stay valid until the list is cleared.
struct Counters {
    std::mutex mu;
    std::vector<std::unique_ptr<SessionRecord>> sessions;
    std::array<std::uint64_t, 8> stat2{};
};

Counters& C() {
    static Counters c;
    return c;
}

// Copies at most room - 1 bytes and always writes a terminating zero, so room must be at least 1.
// For the peer, room is 280 - 24 = 256, which allows up to 255 bytes.
void PutText(SessionRecord& r, std::size_t offset, std::string_view text, std::size_t room) {
    std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(r.data() + offset, text.data(), n);
    r[offset + n] = 0;
}

// Little-endian: 0x1234 is stored as 0x34, then 0x12.
void Put16(SessionRecord& r, std::size_t offset, std::uint16_t v) {
    r[offset] = static_cast<std::uint8_t>(v);
    r[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(SessionRecord& r, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 1970-01-01 as a date-time.
constexpr double kUnixEpoch = 25569.0;

}  // namespace

int GetSessionCount() {
    std::lock_guard lock(C().mu);
    return static_cast<int>(C().sessions.size());
}

// Unused slots stay null; the pointers are taken under the lock but used after it.
void GetSessionList(std::array<const std::uint8_t*, kSessionSlots>& list) {
    list.fill(nullptr);
    std::lock_guard lock(C().mu);
    for (std::size_t i = 0; i < C().sessions.size() && i < kSessionSlots; ++i) list[i] = C().sessions[i]->data();
}

void DecodeTimeStamp(std::uint32_t stamp, int& seconds, int& minutes, int& hours, int& day, int& month, int& year) {
    // Only the date is taken from the double; the 1e-9 keeps a value from landing just below a day
    // boundary and decoding to the day before.
    common::CivilTime t = common::DecodeDateTime(kUnixEpoch + stamp / 86400.0 + 1e-9);
    // Whole seconds from the stamp itself: the double would round 23:59:59 up now and then.
    std::uint32_t s = stamp % 86400;
    seconds = static_cast<int>(s % 60);
    minutes = static_cast<int>(s / 60 % 60);
    // hours is 0..23, because s is under 86400.
    hours = static_cast<int>(s / 3600);
    day = t.day;
    month = t.month;
    year = t.year;
}

std::uint32_t EncodeTimeStamp(common::TDateTime t) {
    // Rounds to the nearest second and clamps: times before 1970 give 0, and times beyond the
    // 32-bit range give 0xFFFFFFFF. Example: 25570.5 is 1.5 days after the epoch, which gives
    // 129600 seconds.
    double s = std::round((t - kUnixEpoch) * 86400.0);
    if (s < 0) return 0;
    if (s > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(s);
}

void GetStat2(LongCounter& smtpSent, LongCounter& smtpSentSize, LongCounter& smtpReceived,
              LongCounter& smtpReceivedSize, LongCounter& pop3Received, LongCounter& pop3ReceivedSize,
              LongCounter& pop3Fetched, LongCounter& pop3FetchedSize) {
    std::lock_guard lock(C().mu);
    const auto& v = C().stat2;
    smtpSent = LongCounter::Of(v[0]);
    smtpSentSize = LongCounter::Of(v[1]);
    smtpReceived = LongCounter::Of(v[2]);
    smtpReceivedSize = LongCounter::Of(v[3]);
    pop3Received = LongCounter::Of(v[4]);
    pop3ReceivedSize = LongCounter::Of(v[5]);
    pop3Fetched = LongCounter::Of(v[6]);
    pop3FetchedSize = LongCounter::Of(v[7]);
}

// Divides by 1024 until the value is under 1000000 or the unit reaches 'P'. Example: 5000000
// becomes 4882 with unit 'K'.
std::uint32_t TwoUnsignedLongsToLong(std::uint32_t low, std::uint32_t high, char& unit) {
    static constexpr char kUnits[] = {' ', 'K', 'M', 'G', 'T', 'P'};
    std::uint64_t v = (static_cast<std::uint64_t>(high) << 32) | low;
    int u = 0;
    while (v >= 1000000 && u < 5) {
        v /= 1024;
        ++u;
    }
    unit = kUnits[u];
    return static_cast<std::uint32_t>(v);
}

// Invalidates every pointer handed out by GetSessionList.
void ResetCounters() {
    std::lock_guard lock(C().mu);
    C().sessions.clear();
    C().stat2.fill(0);
}

namespace control {

void AddSession(const Session& session) {
    // The record is zeroed so that the gaps between fields and the tails of the texts read as
    // zero.
    auto r = std::make_unique<SessionRecord>();
    r->fill(0);
    PutText(*r, kSessionPeerOffset, session.peer, kSessionDirectionOffset - kSessionPeerOffset);
    Put16(*r, kSessionDirectionOffset, session.direction);
    Put32(*r, kSessionStartOffset, EncodeTimeStamp(session.start));
    // The kind gets 32 bytes of room, so a longer kind is cut to 31 bytes.
    PutText(*r, kSessionKindOffset, session.kind, 32);
    Put16(*r, kSessionNumberOffset, session.number);
    Put32(*r, kSessionReceivedOffset, session.received);
    Put32(*r, kSessionSentOffset, session.sent);
    std::lock_guard lock(C().mu);
    // Sessions beyond kSessionSlots are dropped without notice; the record is encoded before the
    // lock is taken, so only the insert is guarded.
    if (C().sessions.size() < kSessionSlots) C().sessions.push_back(std::move(r));
}

void ClearSessions() {
    std::lock_guard lock(C().mu);
    C().sessions.clear();
}

void SetStat2(const std::array<std::uint64_t, 8>& values) {
    std::lock_guard lock(C().mu);
    C().stat2 = values;
}

}  // namespace control
}  // namespace mailxfer
