#include "platform/Clock.h"

namespace qx::platform {

std::chrono::milliseconds WallClock() {
  const auto now = std::chrono::system_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
}

bool WaitForFlag(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, const bool& flag,
                 std::chrono::milliseconds limit) {
  return condition.wait_for(lock, limit, [&] { return flag; });
}

}  // namespace qx::platform
