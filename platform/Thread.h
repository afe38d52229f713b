#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/Module.h"

namespace qx::platform {

// A thread of the library's own. It takes none of the host's signals, lets no exception out, and keeps the
// library loaded until it has been joined. One thread at a time uses the object.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  // Joins the thread; on the thread itself, which cannot wait for its own end, detaches it.
  ~Thread();

  // False when the thread cannot be made or this object already has one. `body`, and what it captured, is
  // destroyed on the new thread before that ends.
  [[nodiscard]] bool Start(std::function<void()> body) noexcept;

  // Started, and neither joined nor detached since.
  bool Joinable() const { return joinable_; }
  bool IsCurrent() const;

  // All three do nothing without a thread. The limit is real time; after false the thread is still joinable.
  void Join();
  [[nodiscard]] bool JoinFor(std::chrono::milliseconds limit);
  // Leaves the thread to finish by itself. Nobody learns when it has, so the library stays loaded for good.
  void Detach();

  // Whether any thread that this module started has not finished its body yet.
  static bool AnyRunning();

 private:
  void Finish();
  void Joined();

  bool joinable_ = false;
  std::uintptr_t native_ = 0;
  Module libraryPin_;
};

}  // namespace qx::platform
