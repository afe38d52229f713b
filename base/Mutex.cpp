#include "base/Mutex.h"

namespace qx {
namespace {

#ifdef QX_THREAD_SANITIZER
// The sanitizer learns the lock order only from locks that are waited for.
constexpr int kTriesBeforeSleeping = 0;
#else
constexpr int kTriesBeforeSleeping = 50;
#endif

void PauseBriefly() {
#if defined(__x86_64__)
  constexpr int kPauses = 4;
  for (int i = 0; i < kPauses; ++i) __builtin_ia32_pause();
#endif
}

}  // namespace

// The locks on a request's road are held for less time than it takes to fall asleep and be woken. Without
// these tries, two requests in three make a further system call once there are more threads than cores.
void Mutex::Lock() QX_UNCHECKED_LOCKING {
  for (int tries = 0; tries < kTriesBeforeSleeping; ++tries) {
    if (mutex_.try_lock()) return;
    PauseBriefly();
  }
  mutex_.lock();
}

}  // namespace qx
