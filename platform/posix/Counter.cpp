#include <ctime>

#include "platform/Clock.h"

namespace qx::platform {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::optional<std::int64_t> ReadCounter() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return std::nullopt;
  return now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

std::optional<std::int64_t> CounterFrequency() { return kNanosecondsPerSecond; }

}  // namespace qx::platform
