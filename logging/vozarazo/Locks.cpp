#include "VoZarAzoLocks.h"
#include "platform/Process.h"
#include "platform/SharedLock.h"

void CVoZarAzoGuard::LockForRead() noexcept { qx::platform::LockShared(native_); }

void CVoZarAzoGuard::LockForWrite() noexcept {
  qx::platform::LockExclusive(native_);
  writing_ = true;
}

bool CVoZarAzoGuard::TryLockForWrite() noexcept {
  if (!qx::platform::TryLockExclusive(native_)) return false;
  writing_ = true;
  return true;
}

void CVoZarAzoGuard::Unlock() noexcept {
  if (writing_) {
    writing_ = false;
    qx::platform::UnlockExclusive(native_);
  } else {
    qx::platform::UnlockShared(native_);
  }
}

void CVoZarAzoCS::Enter() noexcept {
  const std::uint32_t self = qx::platform::CurrentThreadId();
  if (owner_ != self) {
    guard_.LockForWrite();
    owner_ = self;
  }
  ++depth_;
}

void CVoZarAzoCS::Leave() noexcept {
  if (--depth_ > 0) return;
  owner_ = 0;
  guard_.Unlock();
}
