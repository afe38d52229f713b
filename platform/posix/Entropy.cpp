#include "platform/Entropy.h"

#include <sys/random.h>

#include <cerrno>

namespace qx::platform {

bool ReadEntropy(MutableByteSpan out) {
  while (!out.empty()) {
    const ssize_t count = getrandom(out.data(), out.size(), 0);
    if (count < 0 && errno != EINTR) return false;
    if (count > 0) out = out.subspan(count);
  }
  return true;
}

}  // namespace qx::platform
