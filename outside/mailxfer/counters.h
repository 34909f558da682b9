#pragma once
// Mail sessions and counters. The session list is an array of 100 record addresses (empty slots nil);
// each record is kSessionRecordSize bytes with the fields at the offsets below. Sessions and counters
// are kept here and set by tests: no mail is carried by the stand-in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace mailxfer {

inline constexpr std::size_t kSessionSlots = 100;
inline constexpr std::size_t kSessionPeerOffset = 24;        // NUL-terminated text, up to 255 bytes
inline constexpr std::size_t kSessionDirectionOffset = 280;  // 16-bit: 1 outgoing, 2 incoming
inline constexpr std::size_t kSessionStartOffset = 282;      // 32-bit time stamp (DecodeTimeStamp)
inline constexpr std::size_t kSessionKindOffset = 286;       // NUL-terminated: smtp, ssl_smtp, pop3, ssl_pop3
inline constexpr std::size_t kSessionNumberOffset = 1626;    // 16-bit unsigned
inline constexpr std::size_t kSessionReceivedOffset = 1697;  // 32-bit
inline constexpr std::size_t kSessionSentOffset = 1701;      // 32-bit
inline constexpr std::size_t kSessionRecordSize = 1705;
inline constexpr std::uint16_t kOutgoing = 1;
inline constexpr std::uint16_t kIncoming = 2;

int GetSessionCount();
// Slots hold the records of the sessions; they stay valid until the session list changes.
void GetSessionList(std::array<const std::uint8_t*, kSessionSlots>& list);

// Time stamps are seconds since 1970-01-01 00:00 of local time.
void DecodeTimeStamp(std::uint32_t stamp, int& seconds, int& minutes, int& hours, int& day, int& month, int& year);
std::uint32_t EncodeTimeStamp(common::TDateTime t);

// A 64-bit count as its low and high halves.
struct LongCounter {
    std::uint32_t low = 0, high = 0;
    std::uint64_t Value() const { return (static_cast<std::uint64_t>(high) << 32) | low; }
    static LongCounter Of(std::uint64_t v) { return {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)}; }
};

void GetStat2(LongCounter& smtpSent, LongCounter& smtpSentSize, LongCounter& smtpReceived,
              LongCounter& smtpReceivedSize, LongCounter& pop3Received, LongCounter& pop3ReceivedSize,
              LongCounter& pop3Fetched, LongCounter& pop3FetchedSize);

// Scales a 64-bit count to at most six digits: unit ' ' (none), 'K', 'M', 'G', 'T' (steps of 1024).
std::uint32_t TwoUnsignedLongsToLong(std::uint32_t low, std::uint32_t high, char& unit);

namespace control {
struct Session {
    std::string peer;
    std::uint16_t direction = kIncoming;
    common::TDateTime start = 0;
    std::string kind = "smtp";
    std::uint16_t number = 0;
    std::uint32_t received = 0, sent = 0;
};
void AddSession(const Session& session);
void ClearSessions();
// The eight counters of GetStat2, in its order.
void SetStat2(const std::array<std::uint64_t, 8>& values);
}  // namespace control

}  // namespace mailxfer
