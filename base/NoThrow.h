// The fence at every exported function and every thread: no exception reaches the host.
#pragma once

#include <atomic>

namespace qx {

// For the caller of an operation that reports only that it failed, and who must not blame a lack of memory on
// somebody else. It sees every thread's: memory that is short for one is short for all.
class MemoryWatch {
 public:
  bool SawShortage() const { return shortages_.load(std::memory_order_relaxed) != before_; }

  // For whoever turns a std::bad_alloc into a result.
  static void NoteShortage() { shortages_.fetch_add(1, std::memory_order_relaxed); }
  // Within a handler: does so if that is what it caught. Not inline, because MinGW exports the type
  // information of what a handler inside an exported function names.
  static void NoteCurrentException() noexcept;

 private:
  static inline std::atomic<unsigned> shortages_ = 0;
  const unsigned before_ = shortages_.load(std::memory_order_relaxed);
};

// The body's result, or `failure` when it throws.
template <typename Result, typename Body>
Result NoThrow(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    MemoryWatch::NoteCurrentException();
    return failure;
  }
}

// For work that has no result and may be given up. Tells whether the body ran to its end.
template <typename Body>
bool NoThrow(Body&& body) noexcept {
  return NoThrow(false, [&] {
    body();
    return true;
  });
}

}  // namespace qx
