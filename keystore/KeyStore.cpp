#include "keystore/KeyStore.h"

#include <mutex>

namespace {

// Re-entrant, so that a module can keep the lock around a series of steps that each take it.
std::recursive_mutex storeLock;
void* storedBlock = nullptr;

}  // namespace

void* QxGdapGet() {
  const std::lock_guard held(storeLock);
  return storedBlock;
}

void* QxGdapBeginSet() {
  storeLock.lock();
  return storedBlock;
}

void QxGdapEndSet(void* block) {
  storedBlock = block;
  storeLock.unlock();
}
