/*
 * Reports connection counts and session lists by asking the outside libraries on every call. The
 * totals add only the libraries whose server RunState marks as running. Mail sessions are decoded
 * from the library's raw records at fixed offsets as little-endian fields. Gateway statistics are
 * copied before the core's array is released.
 */
#include "engine/connection_counts.h"

#include <array>
#include <cstring>

#include "engine/run_state.h"
#include "outside/circuitgw/socks.h"
#include "outside/mailxfer/counters.h"
#include "outside/rtstream/rtstream.h"
#include "outside/webgate/webgate.h"

namespace engine {

namespace {
// Negative reports from a library count as zero in the totals.
int Positive(int n) { return n > 0 ? n : 0; }

std::uint32_t Get32(const std::uint8_t* p) {
    // Little-endian. Example: bytes 01 02 00 00 give 513. The top byte is widened first so the
    // shift by 24 is done on an unsigned value.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A NUL-terminated text of at most `room` bytes.
std::string Text(const std::uint8_t* p, std::size_t room) {
    const char* s = reinterpret_cast<const char*>(p);
    // strnlen stops at `room`, so a field without a NUL ends where the next field begins.
    return std::string(s, strnlen(s, room));
}

}  // namespace

int GetFTPUserCount() { return webgate::FtpUsers(); }
int GetSocksUserCount() { return circuitgw::GetSocksUserCount(); }
int GetStreamingUserCount() { return rtstream::RAProxyUsers(); }
int GetMailSessionCount() { return mailxfer::GetSessionCount(); }

int GetActiveConnectionCount() {
    const EngineRunState& r = RunState();
    int count = 0;
    if (r.MailTransferRunning) count += GetMailSessionCount();
    if (r.WebServerRunning) {
        count += Positive(GetWWWUserCount()) + Positive(GetFTPUserCount()) + Positive(GetHTTPProxyUserCount());
    }
    if (r.SocksRunning) count += Positive(GetSocksUserCount());
    if (r.RAProxyRunning) count += Positive(GetStreamingUserCount());
    return count;
}

int GetProxyConnectionCount() {
    const EngineRunState& r = RunState();
    int count = 0;
    if (r.WebServerRunning) count += Positive(GetFTPUserCount()) + Positive(GetHTTPProxyUserCount());
    if (r.SocksRunning) count += Positive(GetSocksUserCount());
    return count;
}

std::vector<MailSession> MailSessions() {
    std::vector<MailSession> sessions;
    // The list is not fetched at all when the library counts no session.
    if (GetMailSessionCount() <= 0) return sessions;
    std::array<const std::uint8_t*, mailxfer::kSessionSlots> list{};
    mailxfer::GetSessionList(list);
    // Empty slots are skipped; the rest keep the list's order.
    for (const std::uint8_t* record : list) {
        if (!record) continue;
        MailSession s;
        s.peer = Text(record + mailxfer::kSessionPeerOffset, mailxfer::kSessionDirectionOffset - mailxfer::kSessionPeerOffset);
        s.direction = Get16(record + mailxfer::kSessionDirectionOffset);
        s.start = TimeStampToDateTime(Get32(record + mailxfer::kSessionStartOffset));
        s.kind = Text(record + mailxfer::kSessionKindOffset, mailxfer::kSessionNumberOffset - mailxfer::kSessionKindOffset);
        s.number = Get16(record + mailxfer::kSessionNumberOffset);
        s.received = Get32(record + mailxfer::kSessionReceivedOffset);
        s.sent = Get32(record + mailxfer::kSessionSentOffset);
        sessions.push_back(std::move(s));
    }
    return sessions;
}

std::vector<gwcore::GateConnection> GateConnections() {
    std::vector<gwcore::GateConnection> array = gwcore::GetActStatisticSC();
    // The copy is taken before FreeGateStatArray, so the result does not depend on what the free
    // does to the library's array.
    std::vector<gwcore::GateConnection> copy = array;
    gwcore::FreeGateStatArray(array);
    return copy;
}

// Builds, copies and frees the whole list just to count it.
int GetGateConnectionCount() { return static_cast<int>(GateConnections().size()); }

}  // namespace engine
