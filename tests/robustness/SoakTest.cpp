// Many threads on one handle, while its servers fail in every way that the stand-in knows. It takes a few
// seconds: one round of each fault. QX_SOAK_SECONDS adds rounds of random faults until that time is up.
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/Process.h"
#include "tests/agentapi/Caller.h"
#include "tests/agentapi/EngineFixture.h"
#include "tests/robustness/WatchedHeap.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using Greeting = StandInServer::Greeting;

constexpr int kThreads = 64;
constexpr int kClusterOfServer[] = {1, 1, 2, 2, 3};
constexpr int kConnectionsPerServer = 24;  // too few for the threads, so that some queue
constexpr int kTimeoutSeconds = 1;
constexpr auto kBeyondTimeout = 1300ms;

// ---- The servers

constexpr std::uint32_t kMarkerId = 204;  // a realm's field, and to the other calls an attribute
constexpr std::uint32_t kManagementDataId = 149;
constexpr std::uint8_t kTransactType = 136;

// Sends the caller's marker back.
Reply Answer(const ReceivedRequest& request) {
  if (request.type == kTransactType) {
    Bytes answer = request.bytes;
    answer[0] = kAccept;
    return Reply::Raw(answer);
  }
  std::string marker = request.Value(kManagementDataId);
  if (marker.empty()) marker = request.Value(QX_ATTR_CLIENT_ADDRESS);
  if (marker.empty()) marker = request.Value(QX_ATTR_SESSION_ID);
  return Reply(kAccept).Add(kMarkerId, marker).Add(QX_ATTR_AGENT_KEY_192, "a stand-in key, 24 bytes");
}

// Spoils one reply in three, so that good and bad ones meet on the same connections. `spoil` also gets an
// offset that wanders through the first bytes of the frame.
template <typename Spoil>
void SpoilReplies(StandInServer& server, Spoil spoil) {
  constexpr unsigned kOffsets = 29;
  server.OnRequest(
      [spoil, count = std::make_shared<std::atomic<unsigned>>()](const ReceivedRequest& request) {
        Reply reply = Answer(request);
        if (const unsigned number = (*count)++; number % 3 == 0) spoil(reply, number % kOffsets);
        return reply;
      });
}

void GreetAnew(StandInServer& server, Greeting greeting) {
  server.SetGreeting(greeting);
  server.DropConnections();
}

struct Fault {
  const char* name;
  void (*inflict)(StandInServer&);
  std::chrono::milliseconds duration = 200ms;
};

const Fault kFaults[] = {
    {"killed", [](StandInServer& s) { s.Stop(); }},
    {"restarted", [](StandInServer& s) { s.DropConnections(); }},
    {"stalled", [](StandInServer& s) { s.StopReading(); }, kBeyondTimeout},
    {"late", [](StandInServer& s) { SpoilReplies(s, [](Reply& r, auto) { r.Delay(kBeyondTimeout); }); }},
    {"cut off", [](StandInServer& s) { SpoilReplies(s, [](Reply& r, auto at) { r.CutOff(at); }); }},
    {"corrupt", [](StandInServer& s) { SpoilReplies(s, [](Reply& r, auto) { r.Corrupt(); }); }},
    {"reset", [](StandInServer& s) { SpoilReplies(s, [](Reply& r, auto) { r = ResetConnection(); }); }},
    {"stuck in mid-frame",
     [](StandInServer& s) {
       SpoilReplies(s, [](Reply& r, auto at) { r.HoldUntil(std::make_shared<platform::Event>(), at); });
     }},
    {"dropping handshakes", [](StandInServer& s) { GreetAnew(s, Greeting::Drop); }},
    {"silent at the handshake", [](StandInServer& s) { GreetAnew(s, Greeting::Silence); }},
};

// Connections stay, with the replies that they still owe, unless a handshake would wait on them for long.
void Heal(StandInServer& server, const Fault& fault) {
  server.OnRequest(Answer);
  server.SetGreeting(Greeting::Handshake);
  if (&fault == std::end(kFaults) - 1) server.DropConnections();
  server.Start();
}

// ---- The calls. Each sends a marker that no other call has, and tells which one came back.

struct Echoed {
  int result;
  std::string marker;
};

Echoed FromArray(int result, const Caller& caller) {
  const Attributes returned = caller.Returned();
  const auto found = std::ranges::find(returned, kMarkerId, &ReceivedRequest::Attribute::first);
  return {result, found == returned.end() ? "" : found->second};
}

Echoed IsProtected(Caller& caller) {
  const int result = caller.IsProtected();
  return {result, result == QX_ACCEPTED ? caller.realm->attr204 : ""};
}

Echoed Manage(Caller& caller) {
  CopyCut(caller.management->data, caller.client);
  return FromArray(caller.DoManagement(), caller);
}

Echoed Transact(Caller& caller) {
  std::string buffer = caller.client;
  int length = static_cast<int>(buffer.size());
  buffer.resize(Qx_AgentApi_GetMaxTransactBufSize());
  const int result = Qx_AgentApi_Transact(caller.handle, nullptr, &length, buffer.data());
  return {result, result == QX_ACCEPTED ? buffer.substr(0, length) : ""};
}

// These poll for keys whenever the clock has moved on.
Echoed SealAndOpenToken(Caller& caller) {
  CopyCut(caller.session->sessionId, caller.client);
  char token[QX_MAX_SSO_TOKEN_SIZE];
  int length = sizeof token;
  int unused = 0;
  int result = Qx_AgentApi_CreateSSOToken(caller.handle, caller.session, 0, nullptr, &length, token);
  if (result == QX_SUCCESS) {
    result = Qx_AgentApi_DecodeSSOToken(caller.handle, token, &unused, &unused, caller.count, caller.array, 0,
                                        nullptr, nullptr);
  }
  constexpr int kSessionIdRecord = 3;
  if (result == QX_SUCCESS) return {QX_ACCEPTED, (*caller.array)[kSessionIdRecord].value};
  return {result};
}

struct Call {
  const char* name;
  Echoed (*make)(Caller&);
};

const Call kCalls[] = {
    {"is protected", IsProtected},
    {"login", [](Caller& c) { return FromArray(c.Login(), c); }},
    {"authorize", [](Caller& c) { return FromArray(c.Authorize(), c); }},
    {"variables", [](Caller& c) { return FromArray(c.Variables(Qx_AgentApi_SetSessionVariables), c); }},
    {"tunnel", [](Caller& c) { return FromArray(c.Tunnel(), c); }},
    {"transact", Transact},
    {"token", SealAndOpenToken},
    {"management", Manage},
};

// ---- The soak

// Relaxed: counters that ordered the threads would hide their races from the sanitizer.
class Counter {
 public:
  void Add() { value_.fetch_add(1, std::memory_order_relaxed); }
  long Get() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<long> value_ = 0;
};

class Soak {
 public:
  Soak() {
    AgentSettings settings;
    for (const int cluster : kClusterOfServer) {
      // Both session ciphers take part.
      auto& server = servers_.emplace_back(std::make_unique<StandInServer>(
          StandInServer::Options{.rc2 = servers_.size() % 2 == 1, .record = false}));
      server->OnRequest(Answer);
      settings.Add(*server, cluster).maxSocketsPerPort = kConnectionsPerServer;
    }
    agent_.emplace(settings.SetRequestTimeout(kTimeoutSeconds));
  }

  void Run(std::chrono::seconds atLeast) {
    const auto end = steady_clock::now() + atLeast;
    std::vector<std::jthread> callers;
    for (int thread = 0; thread < kThreads; ++thread) {
      callers.emplace_back([this, thread](const std::stop_token& stop) { KeepCalling(thread, stop); });
    }
    for (const Fault& fault : kFaults) RunRound([&] { return &fault; });

    std::mt19937 random;
    while (steady_clock::now() < end && !testing::Test::HasFailure()) {
      RunRound([&] { return random() % 3 == 0 ? nullptr : &kFaults[random() % std::size(kFaults)]; });
    }
    for (std::jthread& caller : callers) caller.request_stop();
  }

  bool EachCallIsAnswered() {
    return std::ranges::all_of(kCalls, [&](const Call& call) { return Make(call, "in the calm"); });
  }

  // The first cluster is in use again, with both its servers, and no connection has stayed lent.
  void ExpectFullRecovery() {
    const CQxClusterSet& set = agent_->Set();
    EXPECT_TRUE(AdvanceClockUntil([&] {
      return EachCallIsAnswered() && set.GetCurrentCluster() == 0 &&
             set.Cluster(0).GetActiveServerCount() == 2;
    }));
    for (int cluster = 0; cluster < set.ClusterCount(); ++cluster) {
      for (int server = 0; server < set.Cluster(cluster).ServerCount(); ++server) {
        EXPECT_TRUE(Eventually([&] {
          std::string statistics;
          set.Cluster(cluster).Server(server).PrintStats(&statistics);
          return statistics.find("busy connection count is 0\n") != std::string::npos;
        }));
      }
    }
  }

  void Report() const {
    std::printf("%d rounds\n%-14s%10s%10s%10s\n", rounds_, "", "answered", "failed", "timed out");
    for (const Call& call : kCalls) {
      const Tally& tally = tallies_[&call - kCalls];
      std::printf("%-14s%10ld%10ld%10ld\n", call.name, tally.answered.Get(), tally.failed.Get(),
                  tally.timedOut.Get());
    }
  }

  bool FaultsWereFelt() const {
    return std::ranges::any_of(tallies_, [](const Tally& tally) { return tally.failed.Get() > 0; }) &&
           std::ranges::any_of(tallies_, [](const Tally& tally) { return tally.timedOut.Get() > 0; });
  }

 private:
  enum class Phase { Calling, ToBeServed, Resting };

  struct Tally {
    Counter answered, failed, timedOut;
  };

  // True when the call was answered.
  bool Make(const Call& call, const std::string& marker) {
    Caller caller(agent_->Handle());
    caller.client = caller.sessionId = marker.c_str();
    const Echoed echoed = call.make(caller);
    Tally& tally = tallies_[&call - kCalls];
    if (echoed.result == QX_ACCEPTED && echoed.marker == marker) {
      tally.answered.Add();
      return true;
    }
    if ((echoed.result != QX_FAILURE && echoed.result != QX_TIMED_OUT) || !echoed.marker.empty()) {
      ADD_FAILURE() << call.name << " of " << marker << " gave " << echoed.result << " and " << echoed.marker;
    }
    (echoed.result == QX_TIMED_OUT ? tally.timedOut : tally.failed).Add();
    return false;
  }

  void KeepCalling(int thread, const std::stop_token& stop) {
    for (int number = thread; !stop.stop_requested(); ++number) {
      const Call& call = kCalls[number % std::size(kCalls)];
      Phase phase = phases_[thread];
      if (phase == Phase::Resting || !Make(call, Format("call %d of thread %d", number, thread))) {
        std::this_thread::sleep_for(5ms);  // failing is so quick that it would starve the servers
      } else if (phase == Phase::ToBeServed && call.make != SealAndOpenToken) {
        phases_[thread].compare_exchange_strong(phase, Phase::Resting);
      }
    }
  }

  // Gives each server the fault that `pick` returns, if any. Once they are healed, every thread must be
  // served again.
  void RunRound(const std::function<const Fault*()>& pick) {
    ++rounds_;
    std::this_thread::sleep_for(100ms);  // so that the faults meet full pools and requests under way
    std::vector<const Fault*> faults;
    std::string names;
    auto end = steady_clock::now();
    for (const auto& server : servers_) {
      const Fault* fault = faults.emplace_back(pick());
      if (!fault) continue;
      fault->inflict(*server);
      names.append(fault->name).append("; ");
      end = std::max(end, steady_clock::now() + fault->duration);
    }
    for (; steady_clock::now() < end; std::this_thread::sleep_for(5ms)) AdvanceClock(1s);
    for (std::size_t i = 0; i < servers_.size(); ++i) {
      if (faults[i]) Heal(*servers_[i], *faults[i]);
    }
    EXPECT_TRUE(EveryThreadIsServed()) << "after round " << rounds_ << ": " << names;
  }

  // A thread rests once it is served, so that even a machine too slow for all of them gets to each. The clock
  // is hurried only while no cluster is in use, since it also times out those who queue.
  bool EveryThreadIsServed() {
    for (auto& phase : phases_) phase = Phase::ToBeServed;
    const bool served = Eventually([&] {
      if (agent_->Set().GetCurrentCluster() == CQxClusterSet::kNoCluster) AdvanceClock(1s);
      return std::ranges::all_of(phases_, [](const auto& phase) { return phase == Phase::Resting; });
    });
    for (auto& phase : phases_) phase = Phase::Calling;
    return served;
  }

  std::vector<std::unique_ptr<StandInServer>> servers_;
  std::optional<InspectedAgent> agent_;
  std::array<Tally, std::size(kCalls)> tallies_;
  std::array<std::atomic<Phase>, kThreads> phases_{};
  int rounds_ = 0;
};

TEST(Soak, EveryCallGetsItsOwnReplyOrAFailureAndNothingIsLeft) {
  const std::chrono::seconds time(ParseDecimal(platform::ReadEnvironment("QX_SOAK_SECONDS").value_or("0")));
  // What the process sets up on first use is no leak.
  ASSERT_TRUE(Soak().EachCallIsAnswered());
  const ResourceCount resources = CountResources();
  const long blocks = LiveBlocks();
  {
    Soak soak;
    soak.Run(time);
    soak.ExpectFullRecovery();
    soak.Report();
    EXPECT_TRUE(soak.FaultsWereFelt());
  }
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_TRUE(Eventually([&] { return CountResources().IsWithin(resources); }));
}

}  // namespace
}  // namespace qx::test
