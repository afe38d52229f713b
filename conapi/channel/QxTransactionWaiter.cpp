/*
 * Takes a transaction from New through Waiting to Done. Answer and Cancel compete under the
 * waiter's lock, and the one that comes first settles the result. Neither wakes the thread in
 * Wait, so whoever completes a transaction for another thread has to call Notify as well.
 */
#include "conapi/channel/QxTransactionWaiter.h"

#include "base/NoThrow.h"
#include "conapi/QxTrace.h"

using qx::conapi::kConApiTrace;
using State = qxconapi::QxTransaction::State;

bool QxTransactionWaiter::IsDone() const { return transaction_.GetState() == State::Done; }

void QxTransactionWaiter::Finish(Result result) {
  transaction_.SetState(State::Done);
  transaction_.SetResult(result);
}

bool QxTransactionWaiter::BeginWaiting() {
  const CQxAutoLock lock(lock_);
  // An answer can arrive before the wait begins. Going back to Waiting would undo it.
  if (IsDone()) return false;
  transaction_.SetState(State::Waiting);
  return true;
}

bool QxTransactionWaiter::Answer(qx::ByteSpan response, bool flag) {
  const CQxAutoLock lock(lock_);
  if (IsDone()) return false;
  transaction_.GetResponse().SetFlagClear(!flag);
  // The response will not come again, so without memory for it the transaction has failed.
  const bool copied = qx::NoThrow([&] { transaction_.GetResponse().CopyData(response); });
  Finish(copied ? Result::Answered : Result::Cancelled);
  return true;
}

bool QxTransactionWaiter::Cancel(Result result) {
  const CQxAutoLock lock(lock_);
  if (IsDone()) return false;
  Finish(result);
  return true;
}

// Runs without lock_, so that Answer can complete the transaction meanwhile. A time-out is only
// returned here; the transaction is not done until Cancel records it.
QxEvent::WaitResult QxTransactionWaiter::Wait() {
  QxTrace_Format(kConApiTrace.receiving, "Channel; transaction[%d] waiting...", Id());
  const QxEvent::WaitResult result = event_.Wait(transaction_.GetTimeout());
  QxTrace_Format(kConApiTrace.receiving, "Channel; transaction[%d] waiting ret=%d.", Id(),
                 static_cast<int>(result));
  return result;
}

void QxTransactionWaiter::Notify() {
  QxTrace_Format(kConApiTrace.receiving, "Channel; transaction[%d] notifying...", Id());
  event_.Set();
}
