#pragma once

#include "base/Mutex.h"
#include "conapi/channel/QxEvent.h"
#include "conapi/channel/QxMessage.h"

// A transaction in flight, on the stack of the thread that executes it. Other threads reach it only through
// the channel's pending map and under that map's lock, so it cannot go away under them. The first completion
// counts.
class QxTransactionWaiter {
 public:
  using Result = qxconapi::QxTransaction::Result;

  explicit QxTransactionWaiter(qxconapi::QxTransaction& transaction) : transaction_(transaction) {}

  // Each of these is false, and changes nothing, when the transaction is already done.
  bool BeginWaiting();
  bool Answer(qx::ByteSpan response, bool flag);
  bool Cancel(Result result);

  // For the transaction's time-out.
  QxEvent::WaitResult Wait();
  void Notify();

  int Id() const { return static_cast<int>(transaction_.GetId()); }

 private:
  bool IsDone() const QX_REQUIRES(lock_);
  void Finish(Result result) QX_REQUIRES(lock_);

  qxconapi::QxTransaction& transaction_;
  qx::Mutex lock_;  // guards the transaction's state, result and response; the last of a channel's locks
  QxEvent event_;
};
