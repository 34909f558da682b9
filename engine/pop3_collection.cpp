/*
 * Runs collection passes over the shared account list while holding POP3AccountsLock. The pass
 * works from a list of indexes ordered by due time. It reschedules each due account before
 * starting its collection in the mail-transfer library. A flag keeps a second pass from starting
 * while one is still running.
 */
#include "engine/pop3_collection.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/engine_state.h"
#include "engine/internet_servers.h"
#include "engine/server_settings.h"
#include "outside/mailxfer/queues.h"

namespace engine {

namespace {
constexpr double kMinutesPerDay = 1440.0;
// A call made while a pass is running returns at once.
bool passRunning = false;

// The library's flags: -1 for on, 0 for off.
int AsFlag(bool on) { return on ? -1 : 0; }
}  // namespace

void CollectPOP3Mailboxes() {
    if (passRunning) return;
    passRunning = true;
    EngineState& e = Engine();
    std::vector<std::pair<std::size_t, common::TDateTime>> order;
    try {
        std::lock_guard lock(POP3AccountsLock());
        order.reserve(e.POP3Accounts.size());
        for (std::size_t i = 0; i < e.POP3Accounts.size(); ++i) order.emplace_back(i, e.POP3Accounts[i].NextCollection);
        // A stable sort, so accounts with equal due times keep their list order.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [index, due] : order) {
            // Turning the service off stops the rest of the pass.
            if (e.Settings.POP3ServiceState != kServiceOn) break;
            if (index >= e.POP3Accounts.size()) continue;
            TPOP3Account& a = e.POP3Accounts[index];
            // Strictly after: an account due exactly at the tick time waits for the next pass.
            if (!(e.TickTime > a.NextCollection)) continue;
            // With more than 16 collections running, the account is skipped without rescheduling,
            // so the next pass tries it again.
            if (mailxfer::GetPOP3CollectionCount() > kMaxRunningCollectionsToStart) continue;
            // Minutes as a fraction of a day: 30 minutes add 30 / 1440, about 0.0208 days.
            // Rescheduling comes before the busy check, so a busy account also waits a full
            // interval.
            a.NextCollection = e.TickTime + a.IntervalMinutes / kMinutesPerDay;
            if (mailxfer::IsPOP3AccountBusy(a.Server, a.Mailbox)) continue;
            // The third flag is on when KeepDays is 0, and KeepDays itself is passed as well.
            mailxfer::POP3ReceiveMessagesToInQueue_Ex(a.TargetUser, a.Server, a.Mailbox, a.Password,
                                                      AsFlag(a.APOP != 0), AsFlag((a.Flags & 1) != 0),
                                                      AsFlag(a.KeepDays == 0), a.KeepDays, 0, a.ExtraValue2, kMsgPOP3);
        }
    } catch (const std::bad_alloc&) {
        // Without room for the work array the pass is skipped; the next one tries again.
    }
    // Also cleared after a pass skipped for lack of memory.
    passRunning = false;
}

// Uses the same strict test as the pass, under the same lock.
bool IsPOP3CollectionDue() {
    const EngineState& e = Engine();
    std::lock_guard lock(POP3AccountsLock());
    return std::any_of(e.POP3Accounts.begin(), e.POP3Accounts.end(),
                       [&](const TPOP3Account& a) { return a.NextCollection < e.TickTime; });
}

}  // namespace engine
