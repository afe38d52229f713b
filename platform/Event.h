#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qx::platform {

// A signal between threads that stays set until it is reset, so one that comes before the wait is not lost.
// A thread that was woken may destroy the event at once.
class Event {
 public:
  void Set();
  void Reset();

  void Wait();
  // False when the time ran out. A limit of 0 only looks.
  bool WaitFor(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;  // guards set_; no other lock is taken under it
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace qx::platform
