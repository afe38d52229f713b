#include "conapi/CallGate.h"

#include "base/Mutex.h"
#include "platform/Process.h"
#include "platform/ProcessWide.h"

namespace qx::conapi {

struct CallGate::Waiter {
  std::uint32_t thread;
  const CallGate* gate;
  Waiting waiting;
  Waiter* next = nullptr;
  bool visited = false;  // by the search under way
};

struct CallGate::Shared {
  static Shared& Get() { return platform::ProcessWide<Shared>(); }

  Mutex mutex;  // guards the waiters and every gate
  Condition changed;
  Waiter* waiters = nullptr;
};

namespace {

// The lists are threaded through their members, which live on the stacks of their threads.
template <typename Node>
void Unlink(Node*& head, Node* Node::*next, const Node& node) {
  Node** link = &head;
  while (*link != &node) link = &((*link)->*next);
  *link = node.*next;
}

}  // namespace

CallGate::Pass::Pass(CallGate& gate) : thread_(platform::CurrentThreadId()) {
  const CQxAutoLock lock(Shared::Get().mutex);
  if (gate.shut_) return;
  gate_ = &gate;
  next_ = gate.inside_;
  gate.inside_ = this;
}

CallGate::Pass::~Pass() {
  if (!gate_) return;
  Shared& shared = Shared::Get();
  const CQxAutoLock lock(shared.mutex);
  Unlink(gate_->inside_, &Pass::next_, *this);
  if (gate_->shut_) shared.changed.NotifyAll();
}

void CallGate::Shut() {
  const CQxAutoLock lock(Shared::Get().mutex);
  shut_ = true;
}

bool CallGate::Drain(Waiting waiting) {
  // A thread that the system has ended inside the gate will never leave it.
  if (platform::OtherThreadsAreGone()) return true;

  Shared& shared = Shared::Get();
  const CQxAutoLock lock(shared.mutex);
  Waiter caller{platform::CurrentThreadId(), this, waiting, shared.waiters};
  if (MustWait(caller)) {
    shared.waiters = &caller;
    // This wait may have closed a ring that another waiter has to break.
    shared.changed.NotifyAll();
    do {
      shared.changed.Wait(shared.mutex);
    } while (MustWait(caller));
    Unlink(shared.waiters, &Waiter::next, caller);
  }
  return inside_ == nullptr;
}

bool CallGate::MustWait(const Waiter& caller) const {
  for (const Pass* pass = inside_; pass; pass = pass->next_) {
    for (Waiter* waiter = Shared::Get().waiters; waiter; waiter = waiter->next) waiter->visited = false;
    if (!WaitsFor(pass->thread_, caller)) return true;
  }
  return false;
}

// Whether `thread` is the caller's, or waits for it directly or through others.
bool CallGate::WaitsFor(std::uint32_t thread, const Waiter& caller) {
  if (thread == caller.thread) return true;
  Waiter* waiter = Shared::Get().waiters;
  while (waiter && waiter->thread != thread) waiter = waiter->next;
  if (!waiter || waiter->visited) return false;
  if (waiter->waiting == Waiting::Yielding && caller.waiting == Waiting::Firm) return false;

  waiter->visited = true;
  for (const Pass* pass = waiter->gate->inside_; pass; pass = pass->next_) {
    if (WaitsFor(pass->thread_, caller)) return true;
  }
  return false;
}

}  // namespace qx::conapi
