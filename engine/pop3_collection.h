#pragma once
// Collection passes over the remote POP3 accounts: the accounts that are due are started earliest-due
// first, while the mail-transfer library runs few enough collections, each account at most once at a
// time. The account list is shared with the POP3 settings save under POP3AccountsLock().
namespace engine {

// The most collections running at the moment a further one may still start.
inline constexpr int kMaxRunningCollectionsToStart = 16;

void CollectPOP3Mailboxes();
// True when some account's next collection lies before the tick time.
bool IsPOP3CollectionDue();

}  // namespace engine
