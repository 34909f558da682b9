/*
 * Keeps the queue, queue-run, POP3-collection and antivirus settings in one process-wide Queues
 * object guarded by its mutex. Runs and collections end at once unless a control hold is set. A
 * held run keeps a pointer to the caller's busy word, and a held collection keeps a copy of its
 * parameters, until FinishQueueRuns, FinishCollection or EndAllActivity ends it. Each collection's
 * ending posts a log text to the office window with the message given at its start. ResetQueues
 * releases every held busy word and clears everything.
 */
#include "outside/mailxfer/queues.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/clock.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/servers.h"
#include "outside/mailxfer/stand_in.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {

// Holds a collection's parameters plus the message its log texts are posted with; the default
// message applies only to default-built values, as in FinishCollection.
struct RunningCollection {
    control::Collection c;
    std::uint32_t message = kPOP3Message;
};

struct Queues {
    std::mutex mu;
    std::vector<common::TDateTime> queue;
    bool holdRuns = false;
    // Holds the caller-owned busy words of held runs; each is set to 0 when its run ends, so
    // callers must keep them alive until then.
    std::vector<std::atomic<std::uint16_t>*> runs;
    // Counts every ProcessMailQueues call, held or not; only ResetQueues sets it back to 0.
    int runCount = 0;
    bool holdCollections = false;
    std::vector<RunningCollection> collections;
    bool avgUsable = false;
    std::string avgVersion;
    std::int32_t avgOptions = 0;
    std::string avgNotify;
};

Queues& Q() {
    static Queues q;
    return q;
}

bool SameMailbox(const control::Collection& c, std::string_view server, std::string_view mailbox) {
    return c.server == server && c.mailbox == mailbox;
}

// Posts the log line "mailbox@server: text" with kind 0 to the window that is open at the time of
// posting, which is 0 once the office is closed.
void LogCollection(const RunningCollection& r, std::string_view text) {
    PostText(OfficeWindow(), r.message, 0, r.c.mailbox + "@" + r.c.server + ": " + std::string(text));
}

}  // namespace

void ProcessMailQueues(std::atomic<std::uint16_t>& busy, std::int32_t online) {
    Record("ProcessMailQueues", online);
    std::lock_guard lock(Q().mu);
    ++Q().runCount;
    // The busy word goes non-zero even for a run that ends at once, so the caller sees it set and
    // then cleared.
    busy.store(1);
    if (Q().holdRuns)
        Q().runs.push_back(&busy);
    else
        busy.store(0);
}

void GetOutQueueInfo(std::int32_t& ignored, std::int32_t& waitingMessages, std::int32_t& oldestAgeSeconds) {
    Record("GetOutQueueInfo");
    std::lock_guard lock(Q().mu);
    ignored = 0;
    waitingMessages = static_cast<std::int32_t>(Q().queue.size());
    oldestAgeSeconds = 0;
    if (!Q().queue.empty()) {
        common::TDateTime oldest = *std::min_element(Q().queue.begin(), Q().queue.end());
        // The difference is in days, as the factor 86400 shows; e.g. a message queued half a day
        // ago gives 43200 seconds.
        double age = (common::GetClock().Now() - oldest) * 86400.0;
        // The small epsilon keeps 59.9999999 from flooring to 59; a queue time in the future gives
        // 0.
        oldestAgeSeconds = age > 0 ? static_cast<std::int32_t>(std::floor(age + 1e-6)) : 0;
    }
}

int RequestSMTPMessages(std::string_view server, std::string_view domain) {
    Record("RequestSMTPMessages", server, domain);
    if (auto forced = TakeResult("RequestSMTPMessages")) return static_cast<int>(*forced);
    return 0;
}

void SetAVGValues(std::int32_t options, std::string_view notifyUser) {
    Record("SetAVGValues", options, notifyUser);
    std::lock_guard lock(Q().mu);
    Q().avgOptions = options;
    Q().avgNotify = std::string(notifyUser);
}

int AVGInfo(std::string& version) {
    Record("AVGInfo");
    std::lock_guard lock(Q().mu);
    version = Q().avgVersion;
    return Q().avgUsable ? 1 : 0;
}

int POP3ReceiveMessagesToInQueue_Ex(std::string_view targetUser, std::string_view server, std::string_view mailbox,
                                    std::string_view password, std::int32_t apop, std::int32_t flag0,
                                    std::int32_t keepAll, std::int32_t keepDays, std::int32_t reserved,
                                    std::int32_t extraValue2, std::uint32_t message) {
    (void)password;  // the password is not recorded: call lists end up in test output
    Record("POP3ReceiveMessagesToInQueue_Ex", targetUser, server, mailbox, apop, flag0, keepAll, keepDays, reserved,
           extraValue2, message);
    if (auto forced = TakeResult("POP3ReceiveMessagesToInQueue_Ex")) return static_cast<int>(*forced);
    // The fields are in control::Collection's order; password, flag0 and reserved are not kept.
    RunningCollection r{{std::string(targetUser), std::string(server), std::string(mailbox), apop, keepAll, keepDays,
                         extraValue2},
                        message};
    bool hold;
    {
        std::lock_guard lock(Q().mu);
        hold = Q().holdCollections;
        if (hold) Q().collections.push_back(r);
    }
    // The log is posted after the lock is released, because LogCollection calls OfficeWindow.
    if (!hold) LogCollection(r, "vybírání vzdálené schránky není k dispozici.");
    return 0;
}

bool IsPOP3AccountBusy(std::string_view server, std::string_view mailbox) {
    Record("IsPOP3AccountBusy", server, mailbox);
    std::lock_guard lock(Q().mu);
    // An account is busy only while a held collection for exactly the same server and mailbox is
    // listed; the comparison is case-sensitive.
    return std::any_of(Q().collections.begin(), Q().collections.end(),
                       [&](const RunningCollection& r) { return SameMailbox(r.c, server, mailbox); });
}

int GetPOP3CollectionCount() {
    std::lock_guard lock(Q().mu);
    return static_cast<int>(Q().collections.size());
}

void ListSMTPConnections() {
    Record("ListSMTPConnections");
    // Sums the unanswered connections waiting on the plain and SSL SMTP listeners.
    std::size_t n = control::WaitingConnections(Server::kSMTP) + control::WaitingConnections(Server::kSSLSMTP);
    // Falls back to kSMTPMessage when no office is open or its message is 0.
    PostText(OfficeWindow(), OfficeMessage() ? OfficeMessage() : kSMTPMessage, 0,
             "Počet otevřených SMTP spojení: " + std::to_string(n));
}

void EndAllActivity() {
    // Releases runs first. Collections are moved out under the lock and logged after it, so each
    // ended collection is logged once with the interruption text.
    control::FinishQueueRuns();
    std::vector<RunningCollection> ended;
    {
        std::lock_guard lock(Q().mu);
        ended.swap(Q().collections);
    }
    for (const auto& r : ended) LogCollection(r, "vybírání přerušeno.");
}

void ResetQueues() {
    std::lock_guard lock(Q().mu);
    // Held busy words are released before the list is dropped, so no caller is left waiting on a
    // word that nothing will clear.
    for (auto* b : Q().runs) b->store(0);
    Q().runs.clear();
    Q().queue.clear();
    Q().holdRuns = false;
    Q().runCount = 0;
    Q().holdCollections = false;
    Q().collections.clear();
    Q().avgUsable = false;
    Q().avgVersion.clear();
    Q().avgOptions = 0;
    Q().avgNotify.clear();
}

namespace control {

void AddQueuedMessage(common::TDateTime queuedAt) {
    std::lock_guard lock(Q().mu);
    Q().queue.push_back(queuedAt);
}

void ClearQueue() {
    std::lock_guard lock(Q().mu);
    Q().queue.clear();
}

void HoldQueueRuns(bool hold) {
    std::lock_guard lock(Q().mu);
    Q().holdRuns = hold;
}

void FinishQueueRuns() {
    std::lock_guard lock(Q().mu);
    for (auto* b : Q().runs) b->store(0);
    Q().runs.clear();
}

int QueueRunCount() {
    std::lock_guard lock(Q().mu);
    return Q().runCount;
}

void HoldCollections(bool hold) {
    std::lock_guard lock(Q().mu);
    Q().holdCollections = hold;
}

bool FinishCollection(std::string_view server, std::string_view mailbox, std::string_view text) {
    RunningCollection r;
    {
        std::lock_guard lock(Q().mu);
        auto it = std::find_if(Q().collections.begin(), Q().collections.end(),
                               [&](const RunningCollection& x) { return SameMailbox(x.c, server, mailbox); });
        // Only the first matching collection ends; a second one for the same mailbox keeps
        // running.
        if (it == Q().collections.end()) return false;
        r = *it;
        Q().collections.erase(it);
    }
    LogCollection(r, text);
    return true;
}

std::vector<Collection> RunningCollections() {
    std::lock_guard lock(Q().mu);
    std::vector<Collection> out;
    for (const auto& r : Q().collections) out.push_back(r.c);
    return out;
}

void SetAVG(bool usable, std::string version) {
    std::lock_guard lock(Q().mu);
    Q().avgUsable = usable;
    Q().avgVersion = std::move(version);
}

std::int32_t AVGOptions() {
    std::lock_guard lock(Q().mu);
    return Q().avgOptions;
}

std::string AVGNotifyUser() {
    std::lock_guard lock(Q().mu);
    return Q().avgNotify;
}

}  // namespace control
}  // namespace mailxfer
