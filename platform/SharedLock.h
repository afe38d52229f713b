// The system's reader-writer lock, on storage of the caller's. Zeroed storage is an open lock, and needs no
// clean-up: this is for state that must stay usable while the process exits. Elsewhere, use qx::Mutex.
#pragma once

#include <cstdint>

namespace qx::platform {

using SharedLock = std::uint64_t[8];

void LockShared(SharedLock& lock);
void UnlockShared(SharedLock& lock);

void LockExclusive(SharedLock& lock);
[[nodiscard]] bool TryLockExclusive(SharedLock& lock);
void UnlockExclusive(SharedLock& lock);

}  // namespace qx::platform
