#include "platform/SharedLock.h"

#include <windows.h>

namespace qx::platform {
namespace {

SRWLOCK* Native(SharedLock& lock) { return reinterpret_cast<SRWLOCK*>(lock); }

}  // namespace

void LockShared(SharedLock& lock) { AcquireSRWLockShared(Native(lock)); }
void UnlockShared(SharedLock& lock) { ReleaseSRWLockShared(Native(lock)); }

void LockExclusive(SharedLock& lock) { AcquireSRWLockExclusive(Native(lock)); }
bool TryLockExclusive(SharedLock& lock) { return TryAcquireSRWLockExclusive(Native(lock)) != 0; }
void UnlockExclusive(SharedLock& lock) { ReleaseSRWLockExclusive(Native(lock)); }

}  // namespace qx::platform
