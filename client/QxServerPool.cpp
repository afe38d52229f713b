// How a server lends its connections, takes them back and closes them.
#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <utility>

#include "base/NoThrow.h"
#include "client/QxServerHandle.h"
#include "client/QxTicks.h"
#include "logging/Messages.h"

namespace {

using State = QxConnectionState;

bool IsLent(State state) { return state == State::Busy || state == State::CloseWhenReturned; }

}  // namespace

// The one place where a slot changes its state, so that the counts cannot drift. It needs no memory.
void CQxServerHandle::SetSlotState(CQxServerConnection& connection, State to) {
  const State from = std::exchange(connection.state, to);
  if (from == State::Closed) ++open_;
  if (to == State::Closed) --open_;
  if (IsLent(from)) --busy_;
  if (IsLent(to)) ++busy_;

  const auto place = std::ranges::lower_bound(free_, connection.number, std::greater());
  if (from == State::Free) {
    free_.erase(place);
  } else if (to == State::Free) {
    free_.insert(place, connection.number);
  }
}

// Lends the lowest closed slot, with a new socket. Null when the pool is full or has been interrupted.
CQxServerConnection* CQxServerHandle::OpenSlot() {
  const CQxAutoLock held(lock_);
  if (interrupted_ || IsFull()) return nullptr;
  auto slot = std::ranges::find(slots_, State::Closed, &CQxServerConnection::state);
  if (slot == slots_.end()) {
    if (free_.capacity() == slots_.size()) free_.reserve(2 * slots_.size() + 1);
    slot = slots_.insert(slot, std::make_unique<CQxServerConnection>(slots_.size()));
  }
  CQxServerConnection& connection = **slot;
  SetSlotState(connection, State::Busy);
  // Without a socket the connect fails, and is reported like any other.
  static_cast<void>(connection.socket.Open(qx::platform::Socket::Kind::Stream));
  return &connection;
}

CQxServerConnection* CQxServerHandle::AcquireConnection(bool wait) {
  CQxWaitEntry* entry = nullptr;
  {
    const CQxAutoLock held(lock_);
    if (interrupted_) return nullptr;
    if (!free_.empty()) {
      CQxServerConnection& connection = *slots_[free_.back()];
      SetSlotState(connection, State::Busy);
      return &connection;
    }
    if (!wait) return nullptr;
    entry = waitQueue_.Enqueue();
  }
  if (!entry) throw std::bad_alloc();

  // However the wait ends, a connection may have been handed over meanwhile, and must not be lost.
  const bool hadMemory = qx::NoThrow([&] { AwaitConnection(*entry); });
  CQxServerConnection* connection = LeaveQueue(*entry);
  if (!connection && !hadMemory) throw std::bad_alloc();
  return connection;
}

// The connections created here go to the head of the queue, which need not be this requester.
void CQxServerHandle::AwaitConnection(CQxWaitEntry& entry) {
  using std::chrono::milliseconds;
  if (CreateConnections(step_) != QxClusterResult::Success) return;
  milliseconds left = std::chrono::seconds(timeoutSeconds_);
  do {
    const std::int64_t start = GetTicks();
    if (entry.Wait(left) != CQxWaitEntry::WaitResult::Signalled || !AcceptInvitation(entry)) return;
    if (CreateConnections(step_) != QxClusterResult::Success) return;
    left -= milliseconds(std::max(ConvertTicksToMsec(GetTicks() - start), 1));
  } while (left > milliseconds::zero());
}

bool CQxServerHandle::AcceptInvitation(CQxWaitEntry& entry) {
  const CQxAutoLock held(lock_);
  return entry.AcceptInvitation();
}

CQxServerConnection* CQxServerHandle::LeaveQueue(CQxWaitEntry& entry) {
  const CQxAutoLock held(lock_);
  waitQueue_.Remove(&entry);
  CQxServerConnection* connection = entry.Connection();
  const bool leavesRoomUnused = entry.IsInvited() || !connection;
  if (leavesRoomUnused && !IsFull()) waitQueue_.InviteOne();
  waitQueue_.Recycle(&entry);
  return connection;
}

void CQxServerHandle::ReturnConnection(CQxServerConnection& connection) {
  const std::int64_t now = GetTicks();
  const std::int64_t start = std::exchange(connection.requestStart, CQxServerConnection::kNotTimed);
  bool released = false;
  bool timeIsSound = true;
  {
    const CQxAutoLock held(lock_);
    if (connection.state == State::CloseWhenReturned) {
      released = ReleaseConnection(connection);
    } else {
      if (start >= 0) timeIsSound = UpdateStatistics(now, now - start);
      connection.lastReturned = now;
      if (CQxWaitEntry* waiter = waitQueue_.Dequeue()) {
        waiter->Serve(&connection);
      } else {
        SetSlotState(connection, State::Free);
      }
    }
  }
  if (released) TraceRelease();
  if (!timeIsSound) qx::LogMessage(qx::MessageId::NegativeResponseTime);
}

// Gives back a connection whose reply is still outstanding.
void CQxServerHandle::ReturnTimedOut(CQxServerConnection& connection) {
  {
    const CQxAutoLock held(lock_);
    if (connection.state == State::Busy) return SetSlotState(connection, State::TimedOut);
  }
  ReleaseConnectionLocked(connection);
}

// False when the slot was closed already. After true the caller owes a TraceRelease.
bool CQxServerHandle::ReleaseConnection(CQxServerConnection& connection) {
  if (connection.state == State::Closed) return false;
  connection.Close();
  SetSlotState(connection, State::Closed);
  waitQueue_.InviteOne();
  return true;
}

void CQxServerHandle::TraceRelease() const { Trace("ReleaseConnection", "Release Connection"); }

void CQxServerHandle::ReleaseConnectionLocked(CQxServerConnection& connection) {
  {
    const CQxAutoLock held(lock_);
    if (!ReleaseConnection(connection)) return;
  }
  TraceRelease();
}

void CQxServerHandle::ReleaseAllConnections() {
  if (open_ < 1) return;
  Trace("ReleaseAllConnections", "Releasing all connections.");
  int released = 0;
  {
    const CQxAutoLock held(lock_);
    InterruptBorrowers();
    for (const auto& slot : slots_) {
      if (!IsLent(slot->state) && ReleaseConnection(*slot)) ++released;
    }
  }
  while (released-- > 0) TraceRelease();
}

void CQxServerHandle::Interrupt() {
  const CQxAutoLock held(lock_);
  interrupted_ = true;
  InterruptBorrowers();
}

void CQxServerHandle::InterruptBorrowers() {
  waitQueue_.WakeAll();
  for (const auto& slot : slots_) {
    if (slot->state != State::Busy) continue;
    SetSlotState(*slot, State::CloseWhenReturned);
    slot->socket.Interrupt();
  }
}
