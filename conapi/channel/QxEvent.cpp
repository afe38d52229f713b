/*
 * Set raises a flag under the mutex and a successful Wait lowers it, so a signal that precedes the
 * wait is not lost.
 */
#include "conapi/channel/QxEvent.h"

#include <utility>

#include "platform/Clock.h"

void QxEvent::Set() {
  const std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

QxEvent::WaitResult QxEvent::Wait(std::uint32_t timeout) {
  std::unique_lock lock(mutex_);
  if (timeout == 0) {
    changed_.wait(lock, [this] { return set_; });
  } else {
    qx::platform::WaitForFlag(changed_, lock, set_, std::chrono::milliseconds(timeout));
  }
  // The flag decides, not the reason for waking, and it is lowered before the mutex is released.
  return std::exchange(set_, false) ? WaitResult::Signalled : WaitResult::TimedOut;
}
