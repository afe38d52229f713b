#pragma once

#include <chrono>
#include <cstdint>
#include <forward_list>
#include <string>

#include "platform/Event.h"

class CQxServerConnection;

// One requester's place in the queue. Everything but Wait needs the server's lock.
class CQxWaitEntry {
 public:
  enum class WaitResult { Signalled = 0, Failed = -1, TimedOut = -2 };

  // A signal that came earlier is not lost.
  WaitResult Wait(std::chrono::milliseconds limit);

  // Wakes the requester of an entry that has left the queue, with a connection or with null.
  void Serve(CQxServerConnection* connection);
  CQxServerConnection* Connection() const { return connection_; }

  bool IsInvited() const { return invited_; }
  // True when the requester was woken only to open a connection. It keeps its place and can wait again.
  bool AcceptInvitation();

 private:
  friend class CQxServerWaitQueue;

  CQxServerConnection* connection_ = nullptr;
  CQxWaitEntry* next_ = nullptr;  // in the queue or on the free list
  qx::platform::Event event_;
  bool queued_ = false;
  bool invited_ = false;
};

// The requesters that wait for a connection to one server, first come first served. It has no lock of its
// own: the server's guards it. Entries are the queue's, and are kept for reuse until it is destroyed.
class CQxServerWaitQueue {
 public:
  // A copy that can be printed without the lock.
  struct Counts {
    // Appends lines to `text`, or traces when that is null.
    void PrintStats(std::string* text) const;

    bool operator==(const Counts&) const = default;

    std::int32_t waiting = 0;
    std::int32_t free = 0;
    std::int32_t allocated = 0;
  };

  CQxServerWaitQueue() = default;
  CQxServerWaitQueue(const CQxServerWaitQueue&) = delete;
  CQxServerWaitQueue& operator=(const CQxServerWaitQueue&) = delete;
  ~CQxServerWaitQueue() { WakeAll(); }

  // Null when memory runs out.
  CQxWaitEntry* Enqueue();
  // Null when nobody waits.
  CQxWaitEntry* Dequeue() { return Remove(head_); }
  // Null when the entry is not in the queue.
  CQxWaitEntry* Remove(CQxWaitEntry* entry);
  // Takes back an entry that has left the queue, from its requester.
  void Recycle(CQxWaitEntry* entry);

  // Serves everybody with no connection.
  void WakeAll();
  // Tells the first requester who has not been told yet that there is room for a new connection.
  void InviteOne();

  Counts GetCounts() const { return counts_; }
  void PrintStats(std::string* text) const { counts_.PrintStats(text); }

 private:
  std::forward_list<CQxWaitEntry> entries_;
  CQxWaitEntry* head_ = nullptr;
  CQxWaitEntry* tail_ = nullptr;
  CQxWaitEntry* freeList_ = nullptr;
  Counts counts_;
};
