#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/Thread.h"

// A thread with its routine and its id. One thread at a time uses the record. Its destructor waits for the
// thread to end, unless it runs on that very thread.
class QxThread {
 public:
  enum class StartResult { Started = 0, Failed = -1 };

  explicit QxThread(std::function<void()> routine) : routine_(std::move(routine)) {}
  // Takes over a thread that has been started.
  QxThread(qx::platform::Thread thread, std::uint32_t id) : id_(id), thread_(std::move(thread)) {}

  // Does nothing when started. The thread takes over the routine, and drops it, with what it holds, at its
  // end.
  StartResult Start() noexcept;

  // 0 until the thread has begun to run.
  std::uint32_t GetThreadId() const { return id_; }
  bool IsCurrent() const { return thread_.IsCurrent(); }

 private:
  std::function<void()> routine_;
  std::atomic<std::uint32_t> id_ = 0;
  qx::platform::Thread thread_;  // last, so that it has ended before the other fields go
};
