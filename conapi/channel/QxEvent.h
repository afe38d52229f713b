#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// An auto-reset event: a signal is kept until one wait has taken it.
class QxEvent {
 public:
  // The values appear in traces. Only what has an owner can be abandoned, so an event never is.
  enum class WaitResult { Signalled = 0, TimedOut = 1, Abandoned = 2 };

  void Set();
  // In milliseconds; 0 waits without limit.
  WaitResult Wait(std::uint32_t timeout);

 private:
  std::mutex mutex_;  // guards set_; no other lock is taken under it
  std::condition_variable changed_;
  bool set_ = false;
};
