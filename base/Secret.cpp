#include "base/Secret.h"

#include <cstring>

namespace qx {

void Wipe(void* data, std::size_t size) noexcept {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The compiler must assume that this reads the zeros, even when it sees the memory die right afterwards.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace qx
