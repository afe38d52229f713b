#include <gtest/gtest.h>

#include "client/QxServerWaitQueue.h"

namespace {

using namespace std::chrono_literals;
using Counts = CQxServerWaitQueue::Counts;

bool IsAwake(CQxWaitEntry* entry) { return entry->Wait(0ms) == CQxWaitEntry::WaitResult::Signalled; }

TEST(WaitQueue, KeepsItsOrderWhoeverLeaves) {
  for (const int leaver : {0, 1, 2}) {
    CQxServerWaitQueue queue;
    std::vector<CQxWaitEntry*> entries{queue.Enqueue(), queue.Enqueue(), queue.Enqueue()};
    EXPECT_EQ(queue.Remove(entries[leaver]), entries[leaver]);
    EXPECT_EQ(queue.Remove(entries[leaver]), nullptr);
    entries.erase(entries.begin() + leaver);
    entries.push_back(queue.Enqueue());

    for (CQxWaitEntry* entry : entries) EXPECT_EQ(queue.Dequeue(), entry);
    EXPECT_EQ(queue.Dequeue(), nullptr);
  }
}

TEST(WaitQueue, ReusesTheLastRecycledEntryAsNew) {
  CQxServerWaitQueue queue;
  CQxWaitEntry* first = queue.Enqueue();
  CQxWaitEntry* second = queue.Enqueue();
  queue.WakeAll();
  EXPECT_TRUE(IsAwake(first) && IsAwake(second));
  queue.Recycle(first);
  queue.Recycle(second);
  EXPECT_EQ(queue.GetCounts(), (Counts{.waiting = 0, .free = 2, .allocated = 2}));

  EXPECT_EQ(queue.Enqueue(), second);
  EXPECT_FALSE(IsAwake(second));
  EXPECT_EQ(queue.GetCounts(), (Counts{.waiting = 1, .free = 1, .allocated = 2}));
}

TEST(WaitQueue, InvitesEachWaiterOnceAndKeepsItsPlace) {
  CQxServerWaitQueue queue;
  CQxWaitEntry* first = queue.Enqueue();
  CQxWaitEntry* second = queue.Enqueue();
  queue.InviteOne();
  EXPECT_FALSE(IsAwake(second));
  queue.InviteOne();
  EXPECT_TRUE(IsAwake(first) && IsAwake(second));

  EXPECT_TRUE(first->AcceptInvitation());
  EXPECT_FALSE(IsAwake(first));
  EXPECT_EQ(queue.Dequeue(), first);

  // Accepting must not swallow the signal of a waiter who has been served meanwhile.
  queue.WakeAll();
  EXPECT_FALSE(second->AcceptInvitation());
  EXPECT_TRUE(IsAwake(second));
}

}  // namespace
