/*
 * Checks joining, self-ownership and events with threads that an Event holds back until the test
 * lets them go.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/Event.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(Thread, ATimedJoinLeavesABusyThreadJoinable) {
  // Declared before the thread, so it is destroyed after it.
  Event release;
  Thread thread;
  ASSERT_TRUE(thread.Start([&] {
    release.Wait();
    throw std::runtime_error("must not end the process");
  }));
  // A join that times out gives nothing up, so the second one can still succeed, even though the
  // function ends by throwing.
  EXPECT_FALSE(thread.JoinFor(20ms));
  EXPECT_TRUE(Thread::AnyRunning());
  release.Set();
  EXPECT_TRUE(thread.JoinFor(30s));
  EXPECT_FALSE(Thread::AnyRunning());
}

TEST(Thread, MayOwnItself) {
  auto thread = std::make_shared<Thread>();
  Event release;
  ASSERT_TRUE(thread->Start([thread, &release] { release.Wait(); }));
  // The temporary pointer dies with this statement, leaving the thread's own function as the only
  // owner.
  const std::weak_ptr watch = std::exchange(thread, nullptr);
  release.Set();
  // The function refers to the local event, so the test must not return earlier.
  EXPECT_TRUE(Eventually([] { return !Thread::AnyRunning(); }));
  EXPECT_TRUE(watch.expired());
}

TEST(Event, StaysSetUntilReset) {
  Event event;
  event.Set();
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_TRUE(event.WaitFor(30s));
  event.Reset();
  EXPECT_FALSE(event.WaitFor(10ms));
}

}  // namespace
}  // namespace qx::test
