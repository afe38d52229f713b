#include <windows.h>

#include "platform/Clock.h"

namespace qx::platform {

std::optional<std::int64_t> ReadCounter() {
  LARGE_INTEGER now;
  if (!QueryPerformanceCounter(&now)) return std::nullopt;
  return now.QuadPart;
}

std::optional<std::int64_t> CounterFrequency() {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return std::nullopt;
  return frequency.QuadPart;
}

}  // namespace qx::platform
