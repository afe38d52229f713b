#include "tests/support/FakeClock.h"

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// How soon a sleeping thread notices that the clock was moved.
constexpr auto kWakeInterval = 2ms;
// The real counter starts near 0 on a machine that has just booted, which no test should depend on.
constexpr nanoseconds kHeadStart = 1h;
constexpr nanoseconds kRunning = nanoseconds::min();

// Relaxed throughout: a clock that ordered the threads that read it would hide their races from the
// sanitizer.
class Time {
 public:
  constexpr explicit Time(nanoseconds value) : value_(value) {}
  nanoseconds Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(nanoseconds value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<nanoseconds> value_;
};

Time advanced{0ns};
Time frozenCounter{kRunning};
Time frozenCalendar{kRunning};
std::atomic<bool> broken[2];

template <typename RealClock>
nanoseconds Read(const Time& frozen) {
  const nanoseconds stoppedAt = frozen.Get();
  return advanced.Get() + (stoppedAt == kRunning ? RealClock::now().time_since_epoch() : stoppedAt);
}

nanoseconds Counter() { return kHeadStart + Read<std::chrono::steady_clock>(frozenCounter); }

}  // namespace

void AdvanceClock(nanoseconds by) { advanced.Set(advanced.Get() + by); }

bool AdvanceClockUntil(const std::function<bool()>& done) {
  return Eventually([&] {
    if (done()) return true;
    AdvanceClock(1s);
    std::this_thread::sleep_for(kWakeInterval);
    return false;
  });
}

FrozenClock::FrozenClock() {
  frozenCounter.Set(std::chrono::steady_clock::now().time_since_epoch());
  frozenCalendar.Set(std::chrono::system_clock::now().time_since_epoch());
}

FrozenClock::FrozenClock(std::int64_t unixTime) : FrozenClock() {
  frozenCalendar.Set(std::chrono::seconds(unixTime) - advanced.Get());
}

FrozenClock::~FrozenClock() {
  frozenCounter.Set(kRunning);
  frozenCalendar.Set(kRunning);
}

BrokenCounter::BrokenCounter(Reading reading) : broken_(reading) { broken[broken_] = true; }

BrokenCounter::~BrokenCounter() { broken[broken_] = false; }

}  // namespace qx::test

namespace qx::platform {

std::optional<std::int64_t> ReadCounter() {
  if (test::broken[test::BrokenCounter::Value].load(std::memory_order_relaxed)) return std::nullopt;
  return test::Counter().count();
}

std::optional<std::int64_t> CounterFrequency() {
  if (test::broken[test::BrokenCounter::Frequency].load(std::memory_order_relaxed)) return std::nullopt;
  return test::kTicksPerSecond;
}

std::chrono::milliseconds WallClock() {
  return std::chrono::floor<std::chrono::milliseconds>(
      test::Read<std::chrono::system_clock>(test::frozenCalendar));
}

bool WaitForFlag(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, const bool& flag,
                 std::chrono::milliseconds limit) {
  const auto end = test::Counter() + limit;
  while (!flag && test::Counter() < end) condition.wait_for(lock, test::kWakeInterval);
  return flag;
}

}  // namespace qx::platform
