// Closing channels and losing connections while other threads, and callbacks, are at work.
#include <atomic>
#include <future>
#include <thread>

#include "conapi/transport/QxTCPIPTransport.h"
#include "tests/conapi/ChannelFixture.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using ChannelLifetime = ChannelFixture;

// Long enough for a thread that wrongly does not wait to show it.
constexpr auto kHeadStart = 50ms;

bool Reaches(const std::atomic<int>& counter, int value) {
  return Eventually([&] { return counter >= value; });
}

TEST_F(ChannelLifetime, ALostConnectionTellsEachChannelOnce) {
  const OpenChannel a = Open();
  const OpenChannel b = Open();
  auto waiting = std::async(std::launch::async, Execute, a.handle, "never answered", 0);
  first.Take();
  first.DropConnections();
  EXPECT_EQ(waiting.get(), "-8");

  for (Handle handle : {a.handle, b.handle}) {
    EXPECT_THAT(Events(handle, 1), ElementsAre("closed -5"));
    EXPECT_EQ(Send(handle, "x"), -5);
    EXPECT_EQ(Execute(handle, "x"), "-5");
  }
  const OpenChannel fresh = Open();
  EXPECT_EQ(fresh.address.connection, 1);
  for (Handle handle : {a.handle, b.handle, fresh.handle}) {
    Qx_ConApi_CloseChannel(handle);
    EXPECT_THAT(Events(handle, 0), IsEmpty());
  }
  EXPECT_FALSE(platform::Thread::AnyRunning());
}

TEST_F(ChannelLifetime, CloseWaitsForARunningCallbackAndLetsNoOtherStart) {
  for (const bool lastChannel : {true, false}) {
    const char* name = lastChannel ? "first" : "second";
    ChannelService& service = lastChannel ? first : second;
    Handle other = lastChannel ? nullptr : Create(name);
    const OpenChannel channel = Open(name);
    std::atomic<int> finished = 0;
    OnEvent([&](Handle handle, const std::string&) {
      // The handle stays usable for the callback, also for a close of its own, while it is being closed.
      EXPECT_TRUE(Eventually([&] { return Send(handle, "still open?") == -5; }));
      Qx_ConApi_CloseChannel(handle);
      std::this_thread::sleep_for(kHeadStart);
      ++finished;
    });
    service.Send(channel.Message("one"));
    service.Send(channel.Message("two"));
    EXPECT_THAT(Events(channel.handle, 1), ElementsAre("one"));
    Qx_ConApi_CloseChannel(channel.handle);
    EXPECT_EQ(finished, 1);
    if (other) Qx_ConApi_CloseChannel(other);
    EXPECT_THAT(Events(channel.handle, 0), IsEmpty());
  }
}

TEST_F(ChannelLifetime, ACallbackMayCloseItsChannelAndOpenAnother) {
  for (const bool byLoss : {false, true}) {
    const OpenChannel channel = Open();
    std::promise<Handle> reopened;
    OnEvent([&](Handle handle, const std::string&) {
      Qx_ConApi_CloseChannel(handle);
      Handle fresh = Create("first", nullptr);
      EXPECT_EQ(Send(fresh, "back"), 0);
      reopened.set_value(fresh);
    });
    if (byLoss) {
      first.DropConnections();
    } else {
      first.Send(channel.Message("close"));
      first.Send(channel.Message("never seen"));
    }
    Qx_ConApi_CloseChannel(reopened.get_future().get());
    const ServicePacket back = first.Take();
    EXPECT_EQ(back.connection, channel.address.connection + 1);
    EXPECT_TRUE(Eventually([] { return !platform::Thread::AnyRunning(); }));
    EXPECT_THAT(Events(channel.handle, 1), ElementsAre(byLoss ? "closed -5" : "close"));
  }
}

TEST_F(ChannelLifetime, AFailedSendReportsTheClosureOnItsOwnThreadWhichMayClose) {
  const OpenChannel channel = Open();
  const std::thread::id sender = std::this_thread::get_id();
  std::atomic<int> closures = 0;
  OnEvent([&](Handle handle, const std::string& event) {
    if (event == "hold") {
      // Keeps the receiver thread from noticing first.
      EXPECT_TRUE(trace.Shows("TCP/IP transport; waiting for the receiver thread to finish..."));
      return;
    }
    EXPECT_EQ(std::this_thread::get_id(), sender);
    Qx_ConApi_CloseChannel(handle);
    ++closures;
  });
  ASSERT_TRUE(trace.Load("orax.enableConsoleLog=1\norax.conapi.tcpip.logLevel=2"));
  first.Send(channel.Message("hold"));
  Events(channel.handle, 1);
  first.DropConnections();

  std::int32_t code = 0;
  EXPECT_TRUE(Eventually([&] { return (code = Send(channel.handle, "into the void")) != 0; }));
  EXPECT_EQ(code, -8);
  EXPECT_EQ(closures, 1);
  EXPECT_FALSE(platform::Thread::AnyRunning());
}

TEST_F(ChannelLifetime, CallbacksOnTwoConnectionsMayCloseEachOthersChannels) {
  // With bystanders the callbacks wait for each other; without, also for each other's thread.
  for (const bool bystanders : {true, false}) {
    const OpenChannel a = Open("first");
    const OpenChannel b = Open("second");
    const Handle others[] = {bystanders ? Create("first") : nullptr, bystanders ? Create("second") : nullptr};
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    OnEvent([&](Handle handle, const std::string&) {
      ++started;
      EXPECT_TRUE(Reaches(started, 2));
      Qx_ConApi_CloseChannel(handle == a.handle ? b.handle : a.handle);
      EXPECT_EQ(Send(handle, "its own handle is still whole"), -5);
      ++finished;
    });
    first.Send(a.Message("go"));
    second.Send(b.Message("go"));
    ASSERT_TRUE(Reaches(finished, 2));
    for (Handle other : others) Qx_ConApi_CloseChannel(other);
    ASSERT_TRUE(Eventually([] { return !platform::Thread::AnyRunning(); }));
  }
}

TEST_F(ChannelLifetime, InARingItIsTheWaitForAThreadThatYieldsAndNotThatForACallback) {
  ASSERT_TRUE(trace.Load("orax.enableConsoleLog=1\norax.conapi.tcpip.logLevel=2"));
  const OpenChannel a = Open("first");
  const OpenChannel b = Open("second");
  Handle lastOnFirst = Create("first");
  Handle lastOnSecond = Create("second");
  std::atomic<int> steps = 0;
  OnEvent([&](Handle handle, const std::string&) {
    if (handle == a.handle) {
      Qx_ConApi_CloseChannel(handle);
      ++steps;
      EXPECT_TRUE(trace.Shows("TCP/IP transport; waiting for the receiver thread to finish..."));
      std::this_thread::sleep_for(kHeadStart);
      Qx_ConApi_CloseChannel(b.handle);
      EXPECT_EQ(steps++, 2);
    } else {
      EXPECT_TRUE(Reaches(steps, 1));
      Qx_ConApi_CloseChannel(lastOnFirst);
      std::this_thread::sleep_for(kHeadStart);
      ++steps;
    }
  });
  first.Send(a.Message("go"));
  second.Send(b.Message("go"));
  ASSERT_TRUE(Reaches(steps, 3));
  Qx_ConApi_CloseChannel(lastOnSecond);
}

TEST_F(ChannelLifetime, CloseInterruptsACallbackWhoseSendIsBlocked) {
  const OpenChannel channel = Open();
  OnEvent([&](Handle handle, const std::string&) {
    while (Send(handle, std::string(1 << 20, 'x')) == 0) {
    }
  });
  first.StopReading();
  first.Send(channel.Message("go"));
  ASSERT_TRUE(Eventually([&] { return first.StalledConnections() == 1; }));
  std::this_thread::sleep_for(kHeadStart);
  auto closing = std::async(std::launch::async, Qx_ConApi_CloseChannel, channel.handle);
  EXPECT_EQ(closing.wait_for(qxtcpiptr::QxTCPIPTransport::kSendStallLimit / 2), std::future_status::ready);
  EXPECT_THAT(Events(channel.handle, 1), ElementsAre("go"));
}

TEST_F(ChannelLifetime, ACallbackThatComesBeforeTheCreationHasReturnedGetsItsHandle) {
  // The creating thread passes this line once its provider is registered, and runs what is set here.
  static std::function<void()> whenInitialized;
  const QxTraceCallbacks runWhenInitialized{[](const char* line) {
    if (std::string_view(line).ends_with("Channel; initialized.") && whenInitialized) {
      std::exchange(whenInitialized, {})();
    }
  }};
  ASSERT_TRUE(trace.Load("orax.enableConsoleLog=1\norax.conapi.logLevel=2"));
  QxTraceSettings_Load(&runWhenInitialized);

  // A callback that closes the channel leaves the creation nothing to hand out; one that only hears of a lost
  // connection does not.
  for (const bool callbackCloses : {true, false}) {
    const OpenChannel earlier = Open();
    ServicePacket early = earlier.Message("early");
    ++early.provider;
    Handle created = nullptr;
    Handle called = nullptr;
    std::atomic<int> calls = 0;
    OnEvent([&](Handle handle, const std::string&) {
      if (handle == earlier.handle) return;
      EXPECT_EQ(handle, created);
      called = handle;
      if (callbackCloses) Qx_ConApi_CloseChannel(handle);
      ++calls;
    });
    whenInitialized = [&] {
      if (callbackCloses) {
        first.Send(early);
      } else {
        first.DropConnections();
      }
      EXPECT_TRUE(Reaches(calls, 1));
    };

    std::int32_t code = 1;
    EXPECT_EQ(Qx_ConApi_CreateChannel(&created, "first", &kCallbacks, &code), !callbackCloses);
    EXPECT_EQ(code, callbackCloses ? -5 : 0);
    EXPECT_EQ(created, callbackCloses ? nullptr : called);
    EXPECT_THAT(Events(called, 1), ElementsAre(callbackCloses ? "early" : "closed -5"));
    if (created) {
      EXPECT_EQ(Send(created, "x"), -5);
      Qx_ConApi_CloseChannel(created);
    }
    Qx_ConApi_CloseChannel(earlier.handle);
    whenInitialized = {};
  }
}

TEST_F(ChannelLifetime, APlugInMayCloseItsChannelWhileTheProcessExits) {
  first.EchoTransactions();
  ChildProcess host(ProgramPath("conapi_plugin_host"), {"first"});
  auto line = std::async(std::launch::async, [&] { return host.ReadLine(); });
  if (line.wait_for(30s) != std::future_status::ready) host.Kill();
  EXPECT_EQ(line.get(), "closed");
  EXPECT_EQ(host.Wait(), 0);
}

TEST_F(ChannelLifetime, ManyThreadsUnderDroppedConnectionsLeaveNothingBehind) {
  constexpr int kWorkers = 6;
  constexpr int kRounds = 100;
  for (ChannelService* service : {&first, &second}) {
    service->EchoTransactions();
    service->EchoMessages();
  }
  const ResourceCount before = CountResources();

  // Each channel has a number, which its messages carry. They bounce for as long as it is open.
  std::vector<std::atomic<bool>> closed(kWorkers * kRounds);
  OnEvent([&](Handle handle, const std::string& event) {
    if (event == "closed -5") {
      EXPECT_EQ(Send(handle, event), -5);
    } else {
      Send(handle, event);
      EXPECT_FALSE(closed.at(std::stoi(event)));
    }
  });

  std::atomic<int> rounds = 0;
  std::atomic<int> answered = 0;
  const auto work = [&](int number, const char* name) {
    Handle handle = nullptr;
    std::int32_t code = 0;
    if (!Qx_ConApi_CreateChannel(&handle, name, &kCallbacks, &code)) {
      EXPECT_EQ(code, -4);
      return;
    }
    const std::string text = std::to_string(number);
    EXPECT_THAT(Send(handle, text), testing::AnyOf(0, -5, -8));
    const std::string outcome = Execute(handle, text);
    EXPECT_THAT(outcome, testing::AnyOf(text, "-5", "-8"));
    answered += outcome == text;
    Qx_ConApi_CloseChannel(handle);
    closed[number] = true;
  };

  RunOnThreads(kWorkers + 1, [&](int thread) {
    if (thread < kWorkers) {
      for (int round = 0; round < kRounds; ++round, ++rounds) {
        work(thread * kRounds + round, (thread + round / 10) % 2 ? "first" : "second");
      }
      return;
    }
    for (int next = kWorkers; next < kWorkers * kRounds; next += kWorkers) {
      while (rounds < next) std::this_thread::sleep_for(100us);
      (next / kWorkers % 2 ? first : second).DropConnections();
    }
  });

  EXPECT_GT(answered, 0);
  EXPECT_FALSE(platform::Thread::AnyRunning());
  EXPECT_TRUE(Eventually([&] {
    const ResourceCount now = CountResources();
    return now.threads <= before.threads && now.descriptors <= before.descriptors;
  }));
}

}  // namespace
}  // namespace qx::test
