// The clock of every test program. It runs at the real rate until a test moves it, and timed waits on a
// platform::Event end when it has been moved past their limit. Socket time-outs stay real.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace qx::test {

inline constexpr std::int64_t kTicksPerSecond = 1'000'000'000;

// Moves the counter and the calendar forward, for the rest of the program.
void AdvanceClock(std::chrono::nanoseconds by);

// Moves the clock a second at a time, letting sleeping threads wake after each step, until `done`. False when
// that has not come after some real seconds.
[[nodiscard]] bool AdvanceClockUntil(const std::function<bool()>& done);

// While one exists, only AdvanceClock moves the clock.
class FrozenClock {
 public:
  FrozenClock();
  // Also sets the calendar, until the clock runs again.
  explicit FrozenClock(std::int64_t unixTime);
  FrozenClock(const FrozenClock&) = delete;
  FrozenClock& operator=(const FrozenClock&) = delete;
  ~FrozenClock();
};

// While one exists, that part of the high-resolution counter cannot be read.
class BrokenCounter {
 public:
  enum Reading { Value, Frequency };
  explicit BrokenCounter(Reading reading);
  BrokenCounter(const BrokenCounter&) = delete;
  BrokenCounter& operator=(const BrokenCounter&) = delete;
  ~BrokenCounter();

 private:
  Reading broken_;
};

}  // namespace qx::test
