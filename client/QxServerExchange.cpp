// How a server carries out a request, and what becomes of the connections on which one timed out.
#include "base/NoThrow.h"
#include "client/QxServerHandle.h"
#include "client/QxTicks.h"
#include "tli/QxTliFrame.h"

namespace {

using Outcome = CQxServerConnection::Outcome;
using Result = QxClusterResult;
using State = QxConnectionState;

// A request may queue for a connection once, and once more when the server has dropped all that were open.
constexpr int kMostWaits = 2;
constexpr std::int32_t kIdleSeconds = 30;
constexpr std::int32_t kLateReplySeconds = 60;

bool IsLost(Outcome outcome) { return outcome == Outcome::Dropped || outcome == Outcome::Broken; }

Result ResultOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Answered: return Result::Success;
    case Outcome::Late:
    case Outcome::Stalled: return Result::TimedOut;
    case Outcome::NotSent:
    case Outcome::Unreadable: return Result::RequestFailed;
    case Outcome::Dropped:
    case Outcome::Broken: break;
  }
  return Result::Failure;
}

bool IsOverdue(const CQxServerConnection& connection) {
  return ConvertTicksToSec(GetTicks() - connection.timedOutAt) > kLateReplySeconds;
}

}  // namespace

Result CQxServerHandle::SendRequest(CQxTliBuffer& packet) {
  const Result result = qx::NoThrow(Result::RequestFailed, [&] { return ExchangeOnAnyConnection(packet); });
  if (result == Result::RequestFailed) packet.SetDataLength(0);
  return result;
}

Result CQxServerHandle::ExchangeOnAnyConnection(CQxTliBuffer& packet) {
  Outcome outcome = Outcome::Dropped;
  for (int waits = 0; waits < kMostWaits && outcome == Outcome::Dropped; ++waits) {
    CQxServerConnection* connection = AcquireConnection(true);
    if (!connection) return Result::TimedOut;
    outcome = Settle(*connection, Exchange(*connection, packet));

    // Other threads keep adding connections, so a request that breaks each one has to count its tries.
    for (std::int32_t tries = open_; IsLost(outcome) && tries > 0; --tries) {
      connection = AcquireConnection(false);
      if (!connection) break;
      outcome = Settle(*connection, Exchange(*connection, packet));
    }
  }
  return ResultOf(outcome);
}

Outcome CQxServerHandle::Exchange(CQxServerConnection& connection, CQxTliBuffer& packet) const {
  return connection.Exchange(packet, bufferLimit_, qx::FrameTimeout(timeoutSeconds_));
}

// Gives a connection back in the way that the end of its exchange calls for.
Outcome CQxServerHandle::Settle(CQxServerConnection& connection, Outcome outcome) {
  if (outcome == Outcome::Late) {
    connection.timedOutAt = GetTicks();
    ReturnTimedOut(connection);
  } else if (CQxServerConnection::IsInStep(outcome)) {
    ReturnConnection(connection);
  } else {
    ReleaseConnectionLocked(connection);
  }
  return outcome;
}

Result CQxServerHandle::RetryTimedoutConnections() {
  CQxServerConnection* connection = nullptr;
  {
    const CQxAutoLock held(lock_);
    const auto free = static_cast<std::int32_t>(free_.size());
    if (open_ == free + busy_) return free > 0 ? Result::Success : Result::NoUsableConnection;
    connection = BorrowTimedOut();
  }
  return connection ? Resurrect(*connection) : Result::NoUsableConnection;
}

// The first timed-out connection that has something to read or has been silent for too long.
CQxServerConnection* CQxServerHandle::BorrowTimedOut() {
  for (const auto& slot : slots_) {
    if (slot->state == State::TimedOut && (slot->HasLateInput() || IsOverdue(*slot))) {
      SetSlotState(*slot, State::Busy);
      return slot.get();
    }
  }
  return nullptr;
}

Result CQxServerHandle::Resurrect(CQxServerConnection& connection) {
  constexpr char kFunction[] = "RetryTimedoutConnections";
  std::optional<Outcome> outcome;
  qx::NoThrow([&] { outcome = connection.DiscardLateReply(); });

  if (outcome == Outcome::Answered) {
    Trace(kFunction, "Resurrected timedout connection.");
    ReturnConnection(connection);
    return Result::Success;
  }
  if (outcome == Outcome::Late && !IsOverdue(connection)) {
    ReturnTimedOut(connection);
    return Result::NoUsableConnection;
  }

  if (!outcome) {
    Trace(kFunction, "Failed to resurrect timedout connection, exception.");
  } else if (outcome == Outcome::Unreadable) {
    Trace(kFunction, "Failed to resurrect timedout connection, decrypt failed.");
  } else {
    Trace(kFunction, "Failed to resurrect timedout connection.");
  }
  ReleaseConnectionLocked(connection);
  return Result::ConnectFailed;
}

bool CQxServerHandle::DeleteIdleConnections(bool force) {
  int released = 0;
  {
    const CQxAutoLock held(lock_);
    for (const auto& slot : slots_) {
      if (IsIdle(*slot, force) && ReleaseConnection(*slot)) ++released;
    }
  }
  for (int i = 0; i < released; ++i) {
    Trace("DeleteIdleConnections", "Deleting idle connections.");
    TraceRelease();
  }
  return released > 0;
}

bool CQxServerHandle::IsIdle(const CQxServerConnection& connection, bool force) const {
  if (connection.state == State::Free) {
    return ConvertTicksToSec(GetTicks() - connection.lastReturned) > kIdleSeconds;
  }
  if (connection.state != State::TimedOut) return false;
  // What counts is how long it had been idle before the request that timed out on it.
  const std::int64_t requestSecond = std::int64_t{ConvertTicksToSec(connection.timedOutAt)} - timeoutSeconds_;
  return force || requestSecond - ConvertTicksToSec(connection.lastReturned) > kIdleSeconds;
}
