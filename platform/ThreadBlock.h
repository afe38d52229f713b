#pragma once

#include <cstddef>

namespace qx::platform {

inline constexpr std::size_t kThreadBlockSize = 128;

// This module's one block of memory for the calling thread: zeros at first, aligned for any object, and null
// when it cannot be had. It goes away, without any destructor, with the thread or the module, whichever ends
// first.
void* ThreadBlock() noexcept;

}  // namespace qx::platform
