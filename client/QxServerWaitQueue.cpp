/*
 * Keeps requesters in arrival order on a linked list and reuses their entries through a free list
 * that shares the same `next_`. Enqueue takes an entry from the free list, Remove unlinks it,
 * Serve wakes its requester, and Recycle makes it ready for the next one. An invitation sets the
 * same event while the entry is still queued, so AcceptInvitation tells the two kinds of wake-up
 * apart.
 */
#include "client/QxServerWaitQueue.h"

#include <utility>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "logging/Trace.h"

CQxWaitEntry::WaitResult CQxWaitEntry::Wait(std::chrono::milliseconds limit) {
  return qx::NoThrow(WaitResult::Failed,
                     [&] { return event_.WaitFor(limit) ? WaitResult::Signalled : WaitResult::TimedOut; });
}

void CQxWaitEntry::Serve(CQxServerConnection* connection) {
  // Stored before the event is set, because the requester may read it as soon as it wakes.
  connection_ = connection;
  event_.Set();
}

bool CQxWaitEntry::AcceptInvitation() {
  // An entry served after its invitation has left the queue, and its event must stay set.
  if (!queued_ || !invited_) return false;
  invited_ = false;
  // Otherwise the next Wait would return at once on the invitation already used.
  event_.Reset();
  return true;
}

CQxWaitEntry* CQxServerWaitQueue::Enqueue() {
  if (!freeList_) {
    // A new entry passes through the free list too, so on the first call `free` goes from 0 to 1
    // and back to 0.
    if (!qx::NoThrow([&] { Recycle(&entries_.emplace_front()); })) return nullptr;
    ++counts_.allocated;
  }
  CQxWaitEntry* entry = freeList_;
  freeList_ = std::exchange(entry->next_, nullptr);
  --counts_.free;

  (tail_ ? tail_->next_ : head_) = entry;
  tail_ = entry;
  entry->queued_ = true;
  ++counts_.waiting;
  return entry;
}

CQxWaitEntry* CQxServerWaitQueue::Remove(CQxWaitEntry* entry) {
  if (!entry || !entry->queued_) return nullptr;
  CQxWaitEntry* before = nullptr;
  // The walk has no check for the end of the list: a queued entry must belong to this queue.
  for (CQxWaitEntry* at = head_; at != entry; at = at->next_) before = at;

  (before ? before->next_ : head_) = std::exchange(entry->next_, nullptr);
  // With A, B and C waiting, removing C makes B the tail; removing a sole entry leaves null.
  if (tail_ == entry) tail_ = before;
  entry->queued_ = false;
  --counts_.waiting;
  return entry;
}

void CQxServerWaitQueue::Recycle(CQxWaitEntry* entry) {
  if (!entry) return;
  entry->event_.Reset();
  entry->connection_ = nullptr;
  entry->invited_ = false;
  entry->next_ = std::exchange(freeList_, entry);
  ++counts_.free;
}

void CQxServerWaitQueue::WakeAll() {
  while (CQxWaitEntry* entry = Dequeue()) entry->Serve(nullptr);
}

void CQxServerWaitQueue::InviteOne() {
  CQxWaitEntry* entry = head_;
  while (entry && entry->invited_) entry = entry->next_;
  if (!entry) return;
  entry->invited_ = true;
  entry->event_.Set();
}

void CQxServerWaitQueue::Counts::PrintStats(std::string* text) const {
  using qx::TraceField;
  if (text) {
    *text += qx::Format(
        "        Queue:\n"
        "            entry count is %d\n"
        "            free entry count is %d\n"
        "            allocated entry count is %d\n",
        waiting, free, allocated);
    return;
  }
  QX_TRACE(
      {qx::TraceComponent::Statistics, "PrintStats"},
      {{TraceField::Count, waiting}, {TraceField::FreeCount, free}, {TraceField::BusyCount, waiting - free}},
      "Server wait queue statistics");
}
