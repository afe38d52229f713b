// What a Linux host does to the library that it has loaded: signals, many descriptors, children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <future>
#include <list>
#include <thread>

#include "base/ScopeExit.h"
#include "platform/Calendar.h"
#include "platform/Thread.h"
#include "tests/support/Helpers.h"
#include "tests/support/SocketPair.h"

namespace qx::test {
namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(GoodGuest, SignalsNeitherFailNorStretchAWait) {
  struct sigaction ignore {};
  // An empty handler, because a signal that is ignored outright would not interrupt a wait.
  ignore.sa_handler = [](int) {};
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, nullptr), 0);
  // A wait that started over with each signal would never end under this stream of them.
  const std::jthread pest([victim = pthread_self()](const std::stop_token& stop) {
    // Aims at the test's own thread, whose id was taken when the lambda was created. The jthread
    // stops and joins itself at the end of the test.
    for (; !stop.stop_requested(); std::this_thread::sleep_for(1ms)) pthread_kill(victim, SIGUSR1);
  });

  SocketPair pair;
  std::array<std::uint8_t, 1> buffer;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pair.client.Receive(buffer, 200ms).status, IoStatus::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(GoodGuest, AResetIsReportedAndRaisesNoSignal) {
  SocketPair pair;
  pair.server.Abort();
  std::array<std::uint8_t, 1> buffer;
  EXPECT_EQ(pair.client.Receive(buffer, kNoTimeout).status, IoStatus::Reset);
  // Writing to a broken connection raises SIGPIPE by default, which would end the host's process.
  EXPECT_EQ(pair.client.Send(AsBytes("x"), kNoTimeout), IoStatus::Reset);
}

TEST(GoodGuest, SocketsWorkAboveSelectsLimitAndAreNotInherited) {
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  // The usual soft limit may be too low to get past FD_SETSIZE, so it is raised to the hard one.
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::list<Socket> filler;
  // New descriptors take the lowest free number, so once the filler reaches FD_SETSIZE, the pair
  // opened next lies above what an fd_set can hold.
  do {
    ASSERT_TRUE(filler.emplace_back().Open(Socket::Kind::Datagram));
  } while (filler.back().Handle() < FD_SETSIZE);

  SocketPair pair;
  EXPECT_EQ(pair.server.WaitReadable(0ms), IoStatus::TimedOut);
  ASSERT_EQ(pair.client.Send(AsBytes("x"), kNoTimeout), IoStatus::Ok);
  EXPECT_EQ(pair.server.WaitReadable(kNoTimeout), IoStatus::Ok);
  for (const Socket* socket : {&pair.client, &pair.server}) {
    // With this flag, a program that the host starts through exec does not keep the connection
    // open.
    EXPECT_EQ(fcntl(static_cast<int>(socket->Handle()), F_GETFD), FD_CLOEXEC);
  }
}

TEST(GoodGuest, InterruptEndsAConnectThatNobodyAnswers) {
  // With its backlog full, a listener ignores further attempts.
  Socket listener;
  const Endpoint address = ListenOnLoopback(listener, 0);
  Socket first;
  Socket second;
  ASSERT_TRUE(first.Open(Socket::Kind::Stream) && first.Connect(address) &&
              second.Open(Socket::Kind::Stream));
  // Waits until the first connection is in the queue, as otherwise the second might still find
  // room.
  ASSERT_EQ(listener.WaitReadable(kNoTimeout), IoStatus::Ok);

  // The error is read on the connecting thread, because errno belongs to each thread.
  auto error =
      std::async(std::launch::async, [&] { return second.Connect(address) ? 0 : LastSocketError(); });
  ASSERT_EQ(error.wait_for(100ms), std::future_status::timeout);
  second.Interrupt();
  ASSERT_EQ(error.wait_for(15s), std::future_status::ready);
  // This code tells an interrupt from a refusal or the system's own time-out.
  EXPECT_EQ(error.get(), ECONNABORTED);
}

TEST(GoodGuest, OurThreadsTakeNoneOfTheHostsSignals) {
  const auto blocked = [](int signal) {
    sigset_t mask;
    // Without a new set this only reads the mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
  };
  Thread thread;
  // A blocked SIGTERM goes to one of the host's threads instead. SIGSEGV stays open because it
  // concerns the very thread that caused it.
  ASSERT_TRUE(thread.Start([&] { EXPECT_TRUE(blocked(SIGTERM) && !blocked(SIGSEGV)); }));
  // Starting a thread must leave the caller's own mask as it was.
  EXPECT_FALSE(blocked(SIGTERM));
}

TEST(Calendar, TheTimeZoneLeavesDaylightSavingOut) {
  // Runs after the loop's variable has put TZ back, so the C library rereads the original zone.
  const ScopeExit restore(tzset);
  // One of the two has daylight saving time on any day of the year.
  for (const char* zone : {"WEST5SAVE,M3.1.0,M11.1.0", "WEST5SAVE,M10.1.0,M4.1.0"}) {
    const ScopedEnvironment variable("TZ", zone);
    tzset();
    // Daylight saving time would give 4 hours, 14400 seconds, for one of the zones instead of
    // 18000.
    EXPECT_EQ(TimeZoneSecondsWest(), 5 * 3600) << zone;
  }
}

}  // namespace
}  // namespace qx::test
