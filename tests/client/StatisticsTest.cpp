#include <gmock/gmock.h>

#include <cstdlib>

#include "client/QxCluster.h"
#include "client/QxRequestStatistics.h"
#include "client/QxTicks.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

constexpr std::int64_t kSecond = kTicksPerSecond;

TEST(Ticks, ConvertWithTheirFractionAndWithoutOverflow) {
  EXPECT_EQ(ConvertTicksToSec(2 * kSecond - 1), 1);
  EXPECT_EQ(ConvertTicksToMsec(kSecond * 3 / 2), 1500);
  EXPECT_EQ(ConvertTicksToMsec(-kSecond * 3 / 2), -1500);
  EXPECT_EQ(ConvertTicksToSec(INT64_MAX), INT32_MAX);
  EXPECT_EQ(ConvertTicksToMsec(INT64_MAX), INT32_MAX);
  EXPECT_EQ(ConvertTicksToMsec(INT64_MIN), INT32_MIN);
}

// The fallback is for good, so each way into it gets a process of its own.
void CheckFallback(BrokenCounter::Reading reading, const std::string& call) {
  const TraceCapture capture;
  const FrozenClock clock(1'700'000'000);
  {
    const BrokenCounter broken(reading);
    EXPECT_EQ(CQxCluster().Init(1, 0), QxClusterResult::Success);
  }
  EXPECT_THAT(capture.Texts(),
              ElementsAre(call + " returns false", StartsWith(call + " failed with error ")));
  EXPECT_THAT(capture.MessageIds(), ElementsAre(MessageId::TickCounterUnusable));
  EXPECT_EQ(GetTicks(), 1'700'000'000);
  EXPECT_EQ(ConvertTicksToSec(3), 3);
  EXPECT_EQ(ConvertTicksToMsec(3), 3000);
  std::_Exit(testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
}

TEST(TicksDeathTest, BecomeWholeSecondsOnceTheCounterHasFailed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckFallback(BrokenCounter::Value, "QueryPerformanceCounter"), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CheckFallback(BrokenCounter::Frequency, "QueryPerformanceFrequency"),
              testing::ExitedWithCode(0), "");
}

auto Figures(const Throughput& t) { return std::array{t.current, t.minimum, t.maximum, t.average}; }

TEST(Statistics, CountThroughputInWindows) {
  QxRequestStatistics statistics;
  const auto add = [&](int samples, int second) {
    while (samples-- > 0) statistics.AddSample(second * kSecond, 0);
  };
  add(1, 10);
  EXPECT_EQ(statistics.throughput.windowStart, 0);

  add(44, 100);
  add(1, 120);
  EXPECT_THAT(Figures(statistics.throughput), ElementsAre(0, 0, 0, 0));
  add(9000, 121);
  EXPECT_THAT(Figures(statistics.throughput), ElementsAre(2, 2, 2, 2));
  EXPECT_EQ(statistics.smoothingFactor, 0.99F);

  add(1, 142);
  EXPECT_THAT(Figures(statistics.throughput), ElementsAre(428, 2, 428, 215));
  EXPECT_EQ(statistics.smoothingFactor, 213.0F / 214.0F);

  statistics.Reset();
  EXPECT_THAT(Figures(statistics.throughput), ElementsAre(0, 2, 428, 215));
  EXPECT_EQ(statistics.smoothingFactor, 0.99F);
}

TEST(Statistics, MoveTheAverageByAHundredthOfEachSample) {
  QxRequestStatistics statistics;
  statistics.AddSample(100 * kSecond, 1'000'000);
  EXPECT_EQ(statistics.averageResponseTicks, 9999);
  statistics.AddSample(100 * kSecond, 0);
  EXPECT_EQ(statistics.averageResponseTicks, 9899);
}

}  // namespace
}  // namespace qx::test
