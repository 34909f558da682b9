/*
 * Holds the simulated queue counts, open connections, statistics record and list delimiter in one
 * process-wide object guarded by a single mutex. The control setters write it, and the getters
 * copy out of it under the same lock. The exported getters pass their name to Record first, while
 * FaxesWaitingDelayed and InternetFaxesWaiting read without that. The digit walk keeps all its
 * state in the caller's DigitWalk and touches no shared data.
 */
#include "outside/gwcore/queue_stats.h"

#include <algorithm>
#include <mutex>

#include "outside/gwcore/stand_in.h"

namespace gwcore {
namespace {

struct QueueStats {
    std::mutex mu;
    int delayed = 0;
    std::vector<common::TDateTime> internetFaxes;
    bool wantsTAPI = false;
    std::vector<GateConnection> connections;
    std::array<std::uint8_t, kGateStatisticsSize> stats{};
    std::optional<std::string> delimiter;
};

QueueStats& Q() {
    // A function-local static, so the object is built on first use whatever the order of static
    // initialisation.
    static QueueStats q;
    return q;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

int FaxesWaitingDelayed() {
    std::lock_guard lock(Q().mu);
    return Q().delayed;
}

int InternetFaxesWaiting(common::TDateTime& oldest) {
    std::lock_guard lock(Q().mu);
    // The oldest is the smallest TDateTime: faxes queued at 46000.75 and 46000.25 give 46000.25.
    oldest = Q().internetFaxes.empty() ? 0 : *std::min_element(Q().internetFaxes.begin(), Q().internetFaxes.end());
    return static_cast<int>(Q().internetFaxes.size());
}

int GetNumberOfFaxesWaitingInQueueDelayed() {
    Record("GetNumberOfFaxesWaitingInQueueDelayed");
    return FaxesWaitingDelayed();
}

int GetNumberOfInternetFaxesWaitingInQueue(common::TDateTime& oldest) {
    Record("GetNumberOfInternetFaxesWaitingInQueue");
    return InternetFaxesWaiting(oldest);
}

int ChceFaxTAPI() {
    Record("ChceFaxTAPI");
    std::lock_guard lock(Q().mu);
    return Q().wantsTAPI ? 1 : 0;
}

std::vector<GateConnection> GetActStatisticSC() {
    Record("GetActStatisticSC");
    std::lock_guard lock(Q().mu);
    return Q().connections;
}

void FreeGateStatArray(std::vector<GateConnection>& array) {
    // The size is recorded before the vector is emptied.
    Record("FreeGateStatArray", array.size());
    array.clear();
}

std::array<std::uint8_t, kGateStatisticsSize> GetStatistics() {
    Record("GetStatistics");
    std::lock_guard lock(Q().mu);
    return Q().stats;
}

std::optional<std::string> GetListDelimiter() {
    Record("GetListDelimiter");
    std::lock_guard lock(Q().mu);
    return Q().delimiter;
}

bool FindFirstDigit(std::string& item, std::string_view list, DigitWalk& walk, int trim, int keepEmpty,
                    std::string_view delimiter) {
    // Resetting the walk clears the end mark, so a DigitWalk can be reused for a new list; an
    // empty delimiter means ",".
    walk = {};
    walk.text = std::string(list);
    walk.delimiter = delimiter.empty() ? std::string(",") : std::string(delimiter);
    walk.trim = trim != 0;
    walk.keepEmpty = keepEmpty != 0;
    return FindNextDigit(item, walk);
}

bool FindNextDigit(std::string& item, DigitWalk& walk) {
    // item is cleared first, so a false return always leaves it empty.
    item.clear();
    // Nothing after the end of the text: an empty text, or one ending with the delimiter, has no
    // further item.
    if (walk.Ended() || walk.pos >= walk.text.size()) {
        walk.state[14] = 1;
        return false;
    }
    std::size_t end = walk.text.find(walk.delimiter, walk.pos);
    std::string_view field = std::string_view(walk.text).substr(walk.pos, end == std::string::npos ? std::string::npos : end - walk.pos);
    // A field with no delimiter after it runs to the end of the text; otherwise the walk resumes
    // after the whole delimiter. For "a,b," the call after "b" finds pos equal to the size and
    // ends, so a trailing empty item is never returned, even with keepEmpty.
    walk.pos = end == std::string::npos ? walk.text.size() : end + walk.delimiter.size();
    if (walk.trim) field = TrimBlanks(field);
    // Without keepEmpty an empty field ends the walk for good: "a,,b" yields only "a".
    if (field.empty() && !walk.keepEmpty) {
        walk.state[14] = 1;
        return false;
    }
    item = std::string(field);
    return true;
}

void FindCloseDigit(DigitWalk& walk) {
    walk.text.clear();
    walk.pos = 0;
    walk.state[14] = 1;
}

void ResetQueueStats() {
    std::lock_guard lock(Q().mu);
    Q().delayed = 0;
    Q().internetFaxes.clear();
    Q().wantsTAPI = false;
    Q().connections.clear();
    Q().stats.fill(0);
    Q().delimiter.reset();
}

namespace control {

void SetFaxesWaitingDelayed(int count) {
    std::lock_guard lock(Q().mu);
    Q().delayed = count;
}

void AddInternetFax(common::TDateTime queuedAt) {
    std::lock_guard lock(Q().mu);
    Q().internetFaxes.push_back(queuedAt);
}

void ClearInternetFaxes() {
    std::lock_guard lock(Q().mu);
    Q().internetFaxes.clear();
}

void SetWantsTAPI(bool wants) {
    std::lock_guard lock(Q().mu);
    Q().wantsTAPI = wants;
}

void SetConnections(std::vector<GateConnection> connections) {
    std::lock_guard lock(Q().mu);
    Q().connections = std::move(connections);
}

void SetStatistic(std::size_t offset, std::uint64_t value) {
    std::lock_guard lock(Q().mu);
    // Only offsets 280 and 288 are 8-byte counters; any other offset, aligned or not, is written
    // as 4 bytes.
    int width = (offset == 280 || offset == 288) ? 8 : 4;
    // A counter that would run past the 296-byte record is dropped without a write.
    if (offset + static_cast<std::size_t>(width) > kGateStatisticsSize) return;
    // Little-endian: 0x100000002 at 288 puts 2 in byte 288 and 1 in byte 292.
    for (int i = 0; i < width; ++i) Q().stats[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void SetListDelimiter(std::optional<std::string> delimiter) {
    std::lock_guard lock(Q().mu);
    Q().delimiter = std::move(delimiter);
}

}  // namespace control
}  // namespace gwcore
