#pragma once
// Mail queues, remote POP3 collections, ETRN and the antivirus link. No mail moves here: the outgoing
// queue is a list of waiting messages that tests fill, a queue run or a collection is an activity that
// ends at once or, while held, when a test ends it. What the engine relies on is kept exactly: the busy
// word stays non-zero while a run lasts, collections are counted and found by server and mailbox, and
// each ends with a log notification to the office window.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"

namespace mailxfer {

// Starts a queue run; `busy` is set non-zero now and back to 0 when the run ends (it must outlive it).
void ProcessMailQueues(std::atomic<std::uint16_t>& busy, std::int32_t online);
void GetOutQueueInfo(std::int32_t& ignored, std::int32_t& waitingMessages, std::int32_t& oldestAgeSeconds);
// 0 when the request was sent.
int RequestSMTPMessages(std::string_view server, std::string_view domain);

void SetAVGValues(std::int32_t options, std::string_view notifyUser);
// Non-zero when the antivirus is usable; `version` gets its version text.
int AVGInfo(std::string& version);

// Starts collecting one remote mailbox; the outcome is logged with `message` (kind 0) to the office
// window. Returns 0 when the collection started.
int POP3ReceiveMessagesToInQueue_Ex(std::string_view targetUser, std::string_view server, std::string_view mailbox,
                                    std::string_view password, std::int32_t apop, std::int32_t flag0,
                                    std::int32_t keepAll, std::int32_t keepDays, std::int32_t reserved,
                                    std::int32_t extraValue2, std::uint32_t message);
bool IsPOP3AccountBusy(std::string_view server, std::string_view mailbox);
int GetPOP3CollectionCount();

// Logs the open SMTP connections through the office window's message (kind 0).
void ListSMTPConnections();

// Ends queue runs and collections (the mail-transfer stop).
void EndAllActivity();

namespace control {
void AddQueuedMessage(common::TDateTime queuedAt);
void ClearQueue();
// While held, queue runs and collections last until a test ends them.
void HoldQueueRuns(bool hold);
void FinishQueueRuns();
int QueueRunCount();
void HoldCollections(bool hold);
// Ends the collection with the given outcome text (logged); false when none runs for the mailbox.
bool FinishCollection(std::string_view server, std::string_view mailbox, std::string_view text);
struct Collection {
    std::string targetUser, server, mailbox;
    std::int32_t apop = 0, keepAll = 0, keepDays = 0, extraValue2 = 0;
};
std::vector<Collection> RunningCollections();
void SetAVG(bool usable, std::string version);
std::int32_t AVGOptions();
std::string AVGNotifyUser();
}  // namespace control

}  // namespace mailxfer
