#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace qx::bench {

// One call, which tells whether it got the right answer.
using Operation = std::function<bool()>;

// What an operation achieved over several rounds.
class Series {
 public:
  // Each thread keeps busy for `pause` between two calls.
  Series(int threads, Operation operation, std::chrono::microseconds pause = {})
      : threads_(threads), operation_(std::move(operation)), pause_(pause) {}

  // Repeats the operation on all threads for that long, and returns the calls per second. Throws when one
  // fails.
  double RunRound(std::chrono::milliseconds length);

  double MedianRate() const;
  double LatencyMicroseconds(int percentile) const;

 private:
  int threads_;
  Operation operation_;
  std::chrono::microseconds pause_;
  std::vector<double> rates_;
  std::vector<double> latencies_;
};

// Runs the two in turn, so that both meet the same machine, and returns the median of their rounds' ratios.
double MedianRatio(Series& subject, Series& reference, int rounds, std::chrono::milliseconds length);

// In bytes.
struct MemoryUse {
  static MemoryUse Now();

  std::int64_t heap;
  std::int64_t resident;
};

}  // namespace qx::bench
