// The library's only source of time. Test programs link their own implementation of this header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace qx::platform {

// The monotonic high-resolution counter and its ticks per second; nothing when the system cannot tell.
std::optional<std::int64_t> ReadCounter();
std::optional<std::int64_t> CounterFrequency();

// Calendar time since 1970.
std::chrono::milliseconds WallClock();
inline std::int64_t UnixTime() {
  return std::chrono::duration_cast<std::chrono::seconds>(WallClock()).count();
}

// Sleeps on `condition` until `flag`, which `lock` guards, is set or the time is up. Returns the flag.
bool WaitForFlag(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, const bool& flag,
                 std::chrono::milliseconds limit);

}  // namespace qx::platform
