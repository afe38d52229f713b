// The system's half of Thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qx::platform::native {

using ThreadHandle = std::uintptr_t;

// The new thread calls RunThread with `argument`.
std::optional<ThreadHandle> StartThread(void* argument);
void RunThread(void* argument) noexcept;

bool IsCurrentThread(ThreadHandle thread);
// A successful join and a detach both release the handle.
bool JoinThread(ThreadHandle thread, std::optional<std::chrono::milliseconds> limit);
void DetachThread(ThreadHandle thread);

}  // namespace qx::platform::native
