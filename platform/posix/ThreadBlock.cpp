#include "platform/ThreadBlock.h"

namespace qx::platform {

void* ThreadBlock() noexcept {
  alignas(std::max_align_t) static thread_local std::byte block[kThreadBlockSize];
  return block;
}

}  // namespace qx::platform
