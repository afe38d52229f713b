#pragma once

#include <memory>

namespace qx::platform {

// Excludes the other processes of the machine, whatever their account, from one file. One thread at a time
// uses the object.
//
// On Windows it is a named semaphore. On Linux it is an advisory lock on the file itself, which only accounts
// that may read the file can take, which dies with its holder, and which a forked child does not share.
class FileLock {
 public:
  // Windows finds the lock by `name`, Linux by `path`. Null when it cannot be made.
  static std::unique_ptr<FileLock> Create(const char* name, const char* path);
  virtual ~FileLock() = default;

  // Waits without a time limit. Holders that only read may be let in together.
  [[nodiscard]] virtual bool Acquire(bool forWrite) noexcept = 0;
  virtual bool Release() noexcept = 0;

  // Makes a lock that is held for writing cover the file that is about to be renamed over the locked one.
  [[nodiscard]] virtual bool ExtendTo(const char* successor) noexcept = 0;
};

}  // namespace qx::platform
