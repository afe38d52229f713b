#include "platform/Event.h"

#include "platform/Clock.h"

namespace qx::platform {

void Event::Set() {
  // Notifying under the lock keeps a waiter from destroying the event while this call still uses it.
  const std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void Event::Reset() {
  const std::lock_guard lock(mutex_);
  set_ = false;
}

void Event::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return set_; });
}

bool Event::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return WaitForFlag(changed_, lock, set_, limit);
}

}  // namespace qx::platform
