/*
 * Reads a tick count and converts ticks to seconds or milliseconds. All three functions consult
 * one process-wide flag, and the first failing counter call sets it through GiveUpCounter. From
 * then on GetTicks returns calendar seconds and the converters divide by 1.
 */
#include "client/QxTicks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

#include "logging/Trace.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

constexpr std::int32_t kUnknown = -1;
constexpr std::int64_t kMsecPerSecond = 1000;

std::atomic<bool> wholeSeconds = false;

void GiveUpCounter(const char* function, const char* failedCall) {
  // Read first, because the tracing below may change the system's last error.
  const int error = qx::platform::LastSystemError();
  const qx::TraceSite site{qx::TraceComponent::Cluster, function};
  QX_TRACE(site, "%s returns false", failedCall);
  QX_TRACE(site, "%s failed with error %d", failedCall, error);
  qx::UseWholeSecondTicks();
}

std::optional<std::int64_t> TicksPerSecond(const char* function) {
  if (wholeSeconds) return 1;
  const auto frequency = qx::platform::CounterFrequency();
  if (frequency > 0) return frequency;
  GiveUpCounter(function, "QueryPerformanceFrequency");
  return std::nullopt;
}

// Clamps instead of cutting off high bits: 3,000,000,000 becomes 2,147,483,647.
std::int32_t Saturate(std::int64_t value) {
  using Limits = std::numeric_limits<std::int32_t>;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

}  // namespace

std::int64_t GetTicks() {
  if (wholeSeconds) return qx::platform::UnixTime();
  if (const auto ticks = qx::platform::ReadCounter()) return *ticks;
  GiveUpCounter("GetTicks()", "QueryPerformanceCounter");
  return kUnknown;
}

std::int32_t ConvertTicksToSec(std::int64_t ticks) {
  const auto frequency = TicksPerSecond("ConvertTicksToSec()");
  return frequency ? Saturate(ticks / *frequency) : kUnknown;
}

// With 10,000,000 ticks per second, 25,000,000 ticks give 2 whole seconds, or 2000, and a
// remainder of 5,000,000, or 500: together 2500. The inner Saturate keeps the seconds small enough
// to multiply in 64 bits, and the outer one limits the sum.
std::int32_t ConvertTicksToMsec(std::int64_t ticks) {
  const auto frequency = TicksPerSecond("ConvertTicksToMsec()");
  if (!frequency) return kUnknown;
  // In two parts, because a thousand times the ticks may not fit.
  return Saturate(Saturate(ticks / *frequency) * kMsecPerSecond +
                  ticks % *frequency * kMsecPerSecond / *frequency);
}

void qx::UseWholeSecondTicks() { wholeSeconds = true; }
