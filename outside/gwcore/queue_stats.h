#pragma once
// The gateway's queues and statistics as the server shows them, and the core's field scanner.
// The queues and counters are kept here and set by tests (the transports are not part of this core).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"

namespace gwcore {

int GetNumberOfFaxesWaitingInQueueDelayed();
// Internet faxes waiting; `oldest` gets the time the oldest was queued (0 when none).
int GetNumberOfInternetFaxesWaitingInQueue(common::TDateTime& oldest);
// Non-zero while the gateway wants the modem line for a fax.
int ChceFaxTAPI();

// One open gateway connection: 32-bit fields by index; 1 start time stamp (seconds since 1970, local
// time), 2/3 bytes received (low, high), 4/5 bytes sent (low, high), 6 kind byte (0x80 = outgoing, low
// seven bits: 0 MailVyx TCP/IP ... 9 voice).
inline constexpr std::size_t kGateConnectionFields = 8;
using GateConnection = std::array<std::uint32_t, kGateConnectionFields>;
// The open connections (the original's nil-terminated array; give it back with FreeGateStatArray).
std::vector<GateConnection> GetActStatisticSC();
void FreeGateStatArray(std::vector<GateConnection>& array);

// The statistics record: pairs of 32-bit counters at the offsets the server reads, the voice counters
// as 64-bit values at 280 (size) and 288 (number).
inline constexpr std::size_t kGateStatisticsSize = 296;
std::array<std::uint8_t, kGateStatisticsSize> GetStatistics();

// The fax report's field delimiter, when the core has one.
std::optional<std::string> GetListDelimiter();

// Field scanner over a delimited text. FindFirstDigit starts a walk; trim = 1 removes blanks around
// items; keepEmpty = 1 returns empty items, 0 ends the walk at an empty item. Byte 14 of `state` becomes
// non-zero when no item is left (Ended()).
struct DigitWalk {
    std::array<std::uint8_t, 16> state{};
    std::string text;
    std::size_t pos = 0;
    std::string delimiter;
    bool trim = false, keepEmpty = false;
    bool Ended() const { return state[14] != 0; }
};
// Each returns true with the next item, or false (and marks the end) when none is left.
bool FindFirstDigit(std::string& item, std::string_view list, DigitWalk& walk, int trim, int keepEmpty,
                    std::string_view delimiter);
bool FindNextDigit(std::string& item, DigitWalk& walk);
void FindCloseDigit(DigitWalk& walk);

// Used by the run.
int FaxesWaitingDelayed();
int InternetFaxesWaiting(common::TDateTime& oldest);

namespace control {
void SetFaxesWaitingDelayed(int count);
void AddInternetFax(common::TDateTime queuedAt);
void ClearInternetFaxes();
void SetWantsTAPI(bool wants);
void SetConnections(std::vector<GateConnection> connections);
// Sets the 32-bit counter at `offset` of the statistics record (64-bit for 280 and 288).
void SetStatistic(std::size_t offset, std::uint64_t value);
void SetListDelimiter(std::optional<std::string> delimiter);
}  // namespace control

void ResetQueueStats();

}  // namespace gwcore
