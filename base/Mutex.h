// Locks that Clang's thread-safety analysis can follow. docs/architecture.md lists the lock order.
#pragma once

#include <condition_variable>
#include <mutex>

#ifdef __clang__
#define QX_LOCK_ATTRIBUTE(attribute) __attribute__((attribute))
#else
#define QX_LOCK_ATTRIBUTE(attribute)
#endif

#define QX_GUARDED_BY(mutex) QX_LOCK_ATTRIBUTE(guarded_by(mutex))
#define QX_REQUIRES(...) QX_LOCK_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define QX_EXCLUDES(...) QX_LOCK_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define QX_ACQUIRES(...) QX_LOCK_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define QX_RELEASES(...) QX_LOCK_ATTRIBUTE(release_capability(__VA_ARGS__))
#define QX_UNCHECKED_LOCKING QX_LOCK_ATTRIBUTE(no_thread_safety_analysis)

namespace qx {

// Not re-entrant.
class QX_LOCK_ATTRIBUTE(capability("mutex")) Mutex {
 public:
  void Lock() QX_ACQUIRES();
  void Unlock() QX_RELEASES() QX_UNCHECKED_LOCKING { mutex_.unlock(); }

 private:
  friend class Condition;
  std::mutex mutex_;
};

// Waits, without a time limit, for a change in the state that a Mutex guards. Wait may return early, so call
// it in a loop. Timed waits go through platform::Event.
class Condition {
 public:
  void Wait(Mutex& mutex) QX_REQUIRES(mutex) {
    std::unique_lock held(mutex.mutex_, std::adopt_lock);
    condition_.wait(held);
    held.release();
  }
  void NotifyAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

}  // namespace qx

// Holds a mutex for a scope.
class QX_LOCK_ATTRIBUTE(scoped_lockable) CQxAutoLock {
 public:
  explicit CQxAutoLock(qx::Mutex& mutex) QX_ACQUIRES(mutex) : mutex_(mutex) { mutex_.Lock(); }
  CQxAutoLock(const CQxAutoLock&) = delete;
  CQxAutoLock& operator=(const CQxAutoLock&) = delete;
  ~CQxAutoLock() QX_RELEASES() { mutex_.Unlock(); }

 private:
  qx::Mutex& mutex_;
};
