// What servers and clusters measure about their requests. Each block is guarded by its owner's lock. Times
// are in ticks.
#pragma once

#include <cstdint>

namespace qx {

// Requests per second, counted in windows of a little over 20 seconds. A figure is 0 until one has closed.
struct Throughput {
  // Counts a request that has just ended. True when it closed a window; it then counts in the next one.
  bool Count(std::int64_t now, std::int64_t responseTicks);
  // Drops the open window and the current figure, and keeps the other three.
  void Reset();

  std::int32_t maximum = 0;
  std::int32_t minimum = 0;
  std::int32_t average = 0;
  std::int32_t current = 0;

  std::int64_t count = 0;
  std::int64_t windowStart = 0;  // 0 while no window is open
};

}  // namespace qx

// A server's block: its throughput, and the moving average of its response times.
struct QxRequestStatistics {
  static constexpr float kInitialSmoothing = 0.99F;

  void AddSample(std::int64_t now, std::int64_t responseTicks);
  void Reset();

  std::int64_t averageResponseTicks = 0;
  // The weight of the past. It rises with the load, so that the average always spans half a second or more.
  float smoothingFactor = kInitialSmoothing;
  qx::Throughput throughput;
};

struct QxServerStatisticsSnapshot {
  std::int32_t averageResponseMsec;
  std::int32_t currentThroughput;
  std::int32_t maxThroughput;
  std::int32_t minThroughput;
  std::int32_t averageThroughput;
  std::int64_t averageResponseTicks;
};
