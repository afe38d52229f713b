#pragma once

#include <cstdint>

namespace qx::conapi {

// Lets whoever closes something wait until no other thread is running inside it.
//
// Such waits can form a ring: a callback may close its own channel, or one whose callback is just closing the
// first. So all gates of the process know who waits for whom, and a wait that could never end is left out.
// They share one lock, under which no other is taken. Nothing here allocates memory.
class CallGate {
 public:
  // Keeps the calling thread inside the gate for a scope. False when the gate was already shut.
  class Pass {
   public:
    explicit Pass(CallGate& gate);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass();

    explicit operator bool() const { return gate_ != nullptr; }

   private:
    friend class CallGate;
    CallGate* gate_ = nullptr;
    Pass* next_ = nullptr;
    std::uint32_t thread_;
  };

  // Which wait of a ring is left out: a yielding one if there is any.
  enum class Waiting { Firm, Yielding };

  CallGate() = default;
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;

  // Lets nobody in from now on.
  void Shut();
  // Waits for those inside a shut gate to leave, except for the caller itself and threads that are waiting
  // for it. True when nobody is left. Call it without any lock that they may need.
  bool Drain(Waiting waiting);

 private:
  struct Waiter;
  struct Shared;

  bool MustWait(const Waiter& caller) const;
  static bool WaitsFor(std::uint32_t thread, const Waiter& caller);

  // Both are guarded by the shared lock.
  Pass* inside_ = nullptr;
  bool shut_ = false;
};

}  // namespace qx::conapi
