/*
 * Measures how fast an operation runs when several threads repeat it together, and how much memory
 * the process uses. Each RunRound adds one rate and all its latencies to the series, and the
 * medians and percentiles are taken from these later. At least one round must therefore come
 * before MedianRate.
 */
#include "bench/Measure.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <fstream>
#include <stdexcept>

#include "tests/support/Helpers.h"

namespace qx::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMedian = 50;

double Percentile(std::vector<double> values, int percentile) {
  // The rank is rounded down, and there must be a value: for 10 values and percentile 50, 9 * 50 /
  // 100 gives index 4, the fifth smallest.
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) * percentile / 100);
  std::ranges::nth_element(values, nth);
  return *nth;
}

}  // namespace

double Series::RunRound(std::chrono::milliseconds length) {
  std::vector<std::vector<double>> latencies(threads_);
  std::atomic<bool> failed = false;
  Clock::time_point start;
  // The last thread to arrive sets `start` before the barrier lets any of them go, so all share
  // one deadline.
  std::barrier ready(threads_, [&]() noexcept { start = Clock::now(); });

  test::RunOnThreads(threads_, [&](int thread) {
    std::vector<double> mine;
    ready.arrive_and_wait();
    for (auto before = Clock::now(); before < start + length;) {
      if (!operation_()) failed = true;
      const auto after = Clock::now();
      mine.push_back(std::chrono::duration<double, std::micro>(after - before).count());
      // Spins outside the timed span, so the pause lowers the rate but does not count as latency.
      for (before = after; before < after + pause_;) before = Clock::now();
    }
    latencies[thread] = std::move(mine);
  });
  // Thrown before the series changes, so a failed round adds neither a rate nor latencies.
  if (failed) throw std::runtime_error("a call got the wrong answer");

  const std::size_t earlier = latencies_.size();
  for (const auto& some : latencies) latencies_.insert(latencies_.end(), some.begin(), some.end());
  const auto calls = static_cast<double>(latencies_.size() - earlier);
  return rates_.emplace_back(calls / std::chrono::duration<double>(length).count());
}

double Series::MedianRate() const { return Percentile(rates_, kMedian); }

double Series::LatencyMicroseconds(int percentile) const {
  return latencies_.empty() ? 0 : Percentile(latencies_, percentile);
}

double MedianRatio(Series& subject, Series& reference, int rounds, std::chrono::milliseconds length) {
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double referenceRate = reference.RunRound(length);
    ratios.push_back(subject.RunRound(length) / referenceRate);
  }
  return Percentile(ratios, kMedian);
}

MemoryUse MemoryUse::Now() {
  std::int64_t mappedPages = 0;
  std::int64_t residentPages = 0;
  std::ifstream("/proc/self/statm") >> mappedPages >> residentPages;
  const auto heap = mallinfo2();
  // The allocator counts blocks that it mapped separately in `hblkhd`, so both figures are needed.
  return {static_cast<std::int64_t>(heap.uordblks + heap.hblkhd), residentPages * sysconf(_SC_PAGESIZE)};
}

}  // namespace qx::bench
