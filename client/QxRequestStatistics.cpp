/*
 * Turns finished requests into a rate per window and a moving average of response times. AddSample
 * passes each request to Count first, and when that closes a window, the new rate sets how slowly
 * the average moves.
 */
#include "client/QxRequestStatistics.h"

#include <algorithm>

#include "client/QxTicks.h"

namespace {

constexpr std::int32_t kPeriodSeconds = 20;
// No window opens while the clock is this close to 0, the start that means "none".
constexpr std::int32_t kEarliestWindowSeconds = 10;
constexpr std::int32_t kFewestSmoothedSamples = 100;

}  // namespace

bool qx::Throughput::Count(std::int64_t now, std::int64_t responseTicks) {
  const std::int32_t seconds = ConvertTicksToSec(now - windowStart);
  const bool closes = windowStart != 0 && seconds > kPeriodSeconds;
  if (closes) {
    // 2100 requests in 21 seconds give 100; with a previous rate of 80, the average becomes 90.
    const auto rate = static_cast<std::int32_t>(count / seconds);
    average = current != 0 ? (current + rate) / 2 : rate;
    current = rate;
    maximum = std::max(maximum, rate);
    minimum = minimum != 0 ? std::min(minimum, rate) : rate;
    windowStart = now;
    count = 0;
  } else if (windowStart == 0 && seconds > kEarliestWindowSeconds) {
    // Dated back to when the first request began, so that its own duration belongs to the window.
    windowStart = now - responseTicks;
    count = 0;
  }
  ++count;
  return closes;
}

void qx::Throughput::Reset() {
  current = 0;
  count = 0;
  windowStart = 0;
}

void QxRequestStatistics::AddSample(std::int64_t now, std::int64_t responseTicks) {
  if (throughput.Count(now, responseTicks)) {
    // A rate of 400 gives 200 samples and a factor of 0.995; rates up to 200 keep 0.99.
    const std::int32_t samples = std::max(throughput.current / 2, kFewestSmoothedSamples);
    smoothingFactor = static_cast<float>(samples - 1) / static_cast<float>(samples);
  }
  const double newWeight = 1 - smoothingFactor;
  const double oldWeight = smoothingFactor;
  averageResponseTicks = static_cast<std::int64_t>(newWeight * static_cast<double>(responseTicks) +
                                                   oldWeight * static_cast<double>(averageResponseTicks));
}

void QxRequestStatistics::Reset() {
  averageResponseTicks = 0;
  smoothingFactor = kInitialSmoothing;
  throughput.Reset();
}
