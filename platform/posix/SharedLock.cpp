#include "platform/SharedLock.h"

#include <pthread.h>

namespace qx::platform {
namespace {

// On Linux, PTHREAD_RWLOCK_INITIALIZER is all zeros.
pthread_rwlock_t* Native(SharedLock& lock) {
  static_assert(sizeof(pthread_rwlock_t) <= sizeof(SharedLock));
  return reinterpret_cast<pthread_rwlock_t*>(lock);
}

}  // namespace

void LockShared(SharedLock& lock) { pthread_rwlock_rdlock(Native(lock)); }
void UnlockShared(SharedLock& lock) { pthread_rwlock_unlock(Native(lock)); }

void LockExclusive(SharedLock& lock) { pthread_rwlock_wrlock(Native(lock)); }
bool TryLockExclusive(SharedLock& lock) { return pthread_rwlock_trywrlock(Native(lock)) == 0; }
void UnlockExclusive(SharedLock& lock) { pthread_rwlock_unlock(Native(lock)); }

}  // namespace qx::platform
