// The real clock and entropy source, which every other test program replaces.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Clock.h"
#include "platform/Entropy.h"
#include "platform/Process.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using namespace platform;

TEST(Clock, CountsAtItsFrequency) {
  const std::int64_t start = ReadCounter().value();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Multiplies first, because a whole-number division would turn 50 ms into 0 seconds. The bounds
  // are wide, for coarse clocks and busy machines.
  const std::int64_t milliseconds = (ReadCounter().value() - start) * 1000 / CounterFrequency().value();
  EXPECT_GE(milliseconds, 30);
  EXPECT_LT(milliseconds, 30'000);
  EXPECT_LE(std::abs(UnixTime() - std::time(nullptr)), 30);
}

TEST(Entropy, FillsTheWholeBufferAnewEachTime) {
  Bytes first(1000);
  Bytes second(1000);
  ASSERT_TRUE(ReadEntropy(first) && ReadEntropy(second));
  // Compares the ends, which a read that stopped short would leave alike. Sixteen random bytes
  // practically never repeat.
  EXPECT_NE(ToHex(ByteSpan(first).last(16)), ToHex(ByteSpan(second).last(16)));
}

// A missing variable reads as no value and an empty one as an empty text. The 3000 characters must
// come back uncut.
TEST(Process, TellsAnEmptyVariableFromAMissingOne) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), {""}, {std::string(3000, 'x')}}) {
    const ScopedEnvironment variable("QX_TEST_VARIABLE", value);
    EXPECT_EQ(ReadEnvironment("QX_TEST_VARIABLE"), value);
  }
}

}  // namespace
}  // namespace qx::test
