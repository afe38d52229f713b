// The logging library's locks, and their scoped holders. A lock needs neither set-up nor clean-up at run
// time, so a static one can be used at any moment between load and unload.
#ifndef VOZARAZO_LOCKS_H
#define VOZARAZO_LOCKS_H

#include <atomic>
#include <cstdint>

#include "VoZarAzoExport.h"

// Many readers or one writer. Not re-entrant.
class CVoZarAzoGuard {
 public:
  constexpr CVoZarAzoGuard() = default;
  CVoZarAzoGuard(const CVoZarAzoGuard&) = delete;
  CVoZarAzoGuard& operator=(const CVoZarAzoGuard&) = delete;

  VOZARAZO_API void LockForRead() noexcept;
  VOZARAZO_API void LockForWrite() noexcept;
  VOZARAZO_API bool TryLockForWrite() noexcept;
  VOZARAZO_API void Unlock() noexcept;

 private:
  std::uint64_t native_[8] = {};
  bool writing_ = false;
};

// One thread at a time, which may enter again and leaves as often.
class CVoZarAzoCS {
 public:
  VOZARAZO_API void Enter() noexcept;
  VOZARAZO_API void Leave() noexcept;

 private:
  CVoZarAzoGuard guard_;
  std::atomic<std::uint32_t> owner_{0};  // a thread id, or 0
  int depth_ = 0;
};

class CVoZarAzoAutoCS {
 public:
  VOZARAZO_INLINE explicit CVoZarAzoAutoCS(CVoZarAzoCS& section) : section_(section) { section_.Enter(); }
  CVoZarAzoAutoCS(const CVoZarAzoAutoCS&) = delete;
  CVoZarAzoAutoCS& operator=(const CVoZarAzoAutoCS&) = delete;
  VOZARAZO_INLINE ~CVoZarAzoAutoCS() { section_.Leave(); }

 private:
  CVoZarAzoCS& section_;
};

class CVoZarAzoAutoReader {
 public:
  VOZARAZO_INLINE explicit CVoZarAzoAutoReader(CVoZarAzoGuard& guard) : guard_(guard) {
    guard_.LockForRead();
  }
  CVoZarAzoAutoReader(const CVoZarAzoAutoReader&) = delete;
  CVoZarAzoAutoReader& operator=(const CVoZarAzoAutoReader&) = delete;
  VOZARAZO_INLINE ~CVoZarAzoAutoReader() { guard_.Unlock(); }

 private:
  CVoZarAzoGuard& guard_;
};

class CVoZarAzoAutoWriter {
 public:
  VOZARAZO_INLINE explicit CVoZarAzoAutoWriter(CVoZarAzoGuard& guard) : guard_(guard) {
    guard_.LockForWrite();
  }
  CVoZarAzoAutoWriter(const CVoZarAzoAutoWriter&) = delete;
  CVoZarAzoAutoWriter& operator=(const CVoZarAzoAutoWriter&) = delete;
  VOZARAZO_INLINE ~CVoZarAzoAutoWriter() { guard_.Unlock(); }

 private:
  CVoZarAzoGuard& guard_;
};

#endif
