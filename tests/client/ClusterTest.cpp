/*
 * Checks how a cluster spreads requests over its servers, moves them on when a server fails, takes
 * failed servers back and reports its statistics. The fixture runs real test servers, defines the
 * cluster with room for them, adds each one and then enables the cluster. A request is an echo
 * packet, so each success also proves that the reply belongs to its request. Where time matters,
 * the clock is frozen and moved by the test or by a server's handler, which makes response times
 * and time-outs exact.
 */
#include <deque>

#include "client/QxCluster.h"
#include "tests/client/ServerFixture.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Pair;
using Greeting = StandInServer::Greeting;

class Cluster : public testing::Test {
 protected:
  void Build(int serverCount, int thresholdPercent = 0, int timeoutSeconds = 600) {
    ASSERT_EQ(cluster.Init(serverCount, thresholdPercent), Result::Success);
    // The cluster must be told its number of servers before they are added. What is set on a
    // server between this and the enabling is in force when the cluster first connects.
    for (int i = 0; i < serverCount; ++i) {
      servers.emplace_back().OnRequest(Echo);
      ServerSettings settings = SettingsFor(servers.back());
      settings.timeoutSeconds = timeoutSeconds;
      ASSERT_EQ(cluster.AddServer(settings), Result::Success);
    }
  }

  void BuildAndEnable(int serverCount, int thresholdPercent = 0, int timeoutSeconds = 600) {
    Build(serverCount, thresholdPercent, timeoutSeconds);
    ASSERT_EQ(cluster.Enable(), Result::Success);
  }

  Result Ask(const std::string& text = "question") {
    EchoPacket packet(text);
    const Result result = cluster.ProcessRequest(packet);
    if (result == Result::Success) {
      EXPECT_EQ(packet.Echoed(), text);
    }
    return result;
  }

  void AskTimes(int count) {
    while (count-- > 0) ASSERT_EQ(Ask(), Result::Success);
  }

  std::vector<std::string> States() const {
    std::vector<std::string> names;
    for (int i = 0; i < cluster.ServerCount(); ++i) names.emplace_back(NameOf(cluster.Server(i).GetState()));
    return names;
  }

  // A deque never moves its elements as it grows, so references to earlier servers stay valid.
  // Standing before the cluster, the servers also outlive it.
  std::deque<StandInServer> servers;
  CQxCluster cluster;
};

TEST_F(Cluster, ARefusedDefinitionLeavesRoomForTheNext) {
  EXPECT_EQ(cluster.Init(0, 0), Result::Failure);
  EXPECT_EQ(cluster.Init(1, 101), Result::Failure);
  ASSERT_EQ(cluster.Init(1, 100), Result::Success);
  const ServerSettings good = SettingsFor(servers.emplace_back());
  // A definition that is refused must not use up the single place, which the next call fills. The
  // one after that finds no place left.
  EXPECT_EQ(cluster.AddServer({}), Result::Failure);
  EXPECT_EQ(cluster.AddServer(good), Result::Success);
  EXPECT_EQ(cluster.AddServer(good), Result::Refused);
  EXPECT_EQ(cluster.Enable(), Result::Success);
}

TEST_F(Cluster, ChangesStateOnlyFromTheExpectedOneAndNeverFromFailed) {
  using State = QxClusterState;
  // The first argument is the state expected and the second the new one; the result is the state
  // found before the call. The cluster is not active here, so nothing changes, while the next call
  // does move it to failed.
  EXPECT_EQ(cluster.StateTransition(State::Active, State::Inactive), State::Init);
  EXPECT_EQ(cluster.StateTransition(State::Init, State::Failed), State::Init);
  EXPECT_EQ(cluster.StateTransition(State::Failed, State::Active), State::Failed);
  EXPECT_EQ(cluster.GetState(), State::Failed);
}

TEST(ClusterThreshold, IsThePercentageRoundedUp) {
  // For example, 34 % of 3 is 1.02, so 2 servers are needed, while 70 % of 10 is exactly 7. At 0 %
  // one server is still needed.
  const struct {
    int percent, servers, needed;
  } kCases[] = {{0, 3, 1}, {50, 3, 2}, {100, 3, 3}, {34, 3, 2}, {70, 10, 7}};
  StandInServer up;
  StandInServer down;
  down.SetGreeting(Greeting::Drop);
  for (const auto& c : kCases) {
    // One server too few must fail and the exact number must do, which pins the threshold from
    // both sides.
    for (const int working : {c.needed - 1, c.needed}) {
      CQxCluster cluster;
      cluster.Init(c.servers, c.percent);
      // The same two servers are added again and again; only how many of the entries work matters.
      for (int i = 0; i < c.servers; ++i) cluster.AddServer(SettingsFor(i < working ? up : down));
      EXPECT_EQ(cluster.Enable() == Result::Success, working == c.needed)
          << c.percent << " % of " << c.servers;
    }
  }
}

TEST_F(Cluster, RevivesServersThatRefusedItsEnabling) {
  Build(2, 100);
  for (auto& server : servers) server.SetGreeting(Greeting::Drop);
  EXPECT_EQ(cluster.Enable(), Result::Refused);
  EXPECT_THAT(States(), ElementsAre("INACTIVE", "INACTIVE"));
  EXPECT_EQ(Ask(), Result::Failure);

  servers[1].SetGreeting(Greeting::Handshake);
  // True means that a server is still waiting to be revived, here the first; false means that none
  // is.
  EXPECT_TRUE(cluster.ReviveServers());
  servers[0].SetGreeting(Greeting::Handshake);
  EXPECT_FALSE(cluster.ReviveServers());
  EXPECT_EQ(cluster.GetActiveServerCount(), 2);
}

TEST_F(Cluster, AlternatesBetweenEquallyFastServers) {
  const FrozenClock clock;
  BuildAndEnable(2);
  const TraceCapture capture;
  for (std::size_t i = 0; i < 100; ++i) {
    ASSERT_EQ(Ask(), Result::Success);
    // The first server takes the requests with even i: after i = 0 and 1 it has had one, after i =
    // 2 and 3 two.
    ASSERT_EQ(servers[0].RequestCount(), i / 2 + 1);
  }
  const auto recalibrations = [&] {
    // Halved, because each recalibration leaves two records under this name.
    return capture.Find(TraceField::Function, "Recalibrate Distribution").size() / 2;
  };
  EXPECT_EQ(recalibrations(), 1U);
  // The first 100 requests brought one recalibration, and the 101st brings the next.
  AskTimes(1);
  EXPECT_EQ(recalibrations(), 2U);
}

TEST_F(Cluster, SpreadsRequestsByResponseTime) {
  const FrozenClock clock;
  BuildAndEnable(2);
  for (const int i : {0, 1}) {
    servers[i].OnRequest([i](const auto& request) {
      // With the clock frozen, this is all the time a request seems to take.
      AdvanceClock(i == 0 ? 1ms : 4ms);
      return Echo(request);
    });
  }
  // The distribution needs some requests to settle, so only those after them are counted. The
  // first server is four times as fast and should get four of five, which leaves 500 / 5 = 100 for
  // the second.
  AskTimes(1500);
  const std::size_t settled = servers[1].RequestCount();
  AskTimes(500);
  EXPECT_NEAR(static_cast<double>(servers[1].RequestCount() - settled), 100, 10);
}

TEST_F(Cluster, RetriesOnAnotherServerUntilTooFewAreLeft) {
  const FrozenClock clock;
  const TraceCapture capture;
  // Half of three servers is rounded up to two.
  BuildAndEnable(3, 50);
  servers[0].Stop();
  AskTimes(4);
  EXPECT_THAT(States(), ElementsAre("INACTIVE", "ACTIVE", "ACTIVE"));

  servers[1].Stop();
  // The third server still works, but one active server is below the two needed, so the request is
  // not moved there.
  EXPECT_EQ(Ask(), Result::TimedOut);
  EXPECT_THAT(States(), ElementsAre("INACTIVE", "INACTIVE", "ACTIVE"));
  EXPECT_TRUE(capture.Has("The number of active servers fell below the threshold."));
}

TEST_F(Cluster, BlamesNobodyForARequestsOwnFailure) {
  BuildAndEnable(2, 100);
  // Larger than the default limit of 32784 bytes, so it fails without reaching a server.
  EXPECT_EQ(Ask(std::string(40'000, 'x')), Result::RequestFailed);
  for (auto& server : servers) server.Answer(Reply(kAccept).Corrupt());
  EXPECT_EQ(Ask(), Result::RequestFailed);
  // A reply that fails its check is not retried, neither on the same server nor on the other.
  EXPECT_EQ(servers[0].RequestCount() + servers[1].RequestCount(), 1U);
  EXPECT_THAT(States(), ElementsAre("ACTIVE", "ACTIVE"));
}

TEST_F(Cluster, StopsRetryingAfterTwiceTheSumOfTheTimeOuts) {
  const FrozenClock clock;
  const TraceCapture capture;
  // The limit is 2 * (30 + 30) = 120 seconds. The sixth try ends at exactly 120, which is not yet
  // over it, so a seventh is made.
  BuildAndEnable(2, 0, 30);
  for (auto& server : servers) {
    server.OnRequest([](const auto&) {
      AdvanceClock(10s);
      return ResetConnection();
    });
  }
  EXPECT_EQ(Ask(), Result::TimedOut);
  // Each try breaks two connections, and the seventh ends after 140 seconds.
  EXPECT_EQ(servers[0].RequestCount() + servers[1].RequestCount(), 14U);
  EXPECT_TRUE(capture.Has("Maximum request timeout 120 has expired."));
}

TEST_F(Cluster, MovesASlowRequestOnWhenAnotherHasAlreadyDealtWithItsServer) {
  BuildAndEnable(2, 0, 0);
  servers[0].Answer(NoReply());
  auto slow = std::async(std::launch::async, [&] { return Ask(); });
  // The request must be on its way before the server's state changes under it.
  EXPECT_TRUE(Eventually([&] { return servers[0].RequestCount() == 1; }));
  AdvanceClock(5s);
  // Stands in for another thread that has found the server bad. Only then does the stop break the
  // connection, so the slow request finds the state already changed and has to go on to the other
  // server.
  cluster.Server(0).StateTransition(QxServerState::Active, QxServerState::Inactive);
  servers[0].Stop();
  EXPECT_EQ(slow.get(), Result::Success);
}

TEST_F(Cluster, ReplacesTheOnlyConnectionWhenItTimesOut) {
  BuildAndEnable(1, 0, 1);
  servers[0].OnRequest(
      [](const auto& request) { return request.connection == 0 ? NoReply() : Echo(request); });
  EXPECT_EQ(Ask(), Result::Success);
  EXPECT_EQ(cluster.Server(0).GetOpenConnectionCount(), 1);
}

TEST_F(Cluster, RevivesASlowServerOnceItsLateReplyHasCome) {
  BuildAndEnable(2, 100, 1);
  const auto release = HoldEchoes(servers[0]);
  HoldEchoes(servers[1]);
  EXPECT_EQ(Ask(), Result::TimedOut);
  // Both servers are needed, so the time-out left the cluster short. The first one stays inactive
  // as long as its reply is held back.
  EXPECT_TRUE(cluster.ReviveServers());
  EXPECT_THAT(States(), ElementsAre("INACTIVE", "ACTIVE"));
  release->Set();
  EXPECT_TRUE(Eventually([&] { return !cluster.ReviveServers(); }));
  // The old connection was taken back into use; no second one was opened.
  EXPECT_EQ(servers[0].AcceptedCount(), 1);
}

TEST_F(Cluster, AllowsTheSmallestBufferOfItsServersInUse) {
  Build(2);
  // Set before the enabling, since the limit is learned from the server on connecting.
  servers[0].SetBufferLimit(65536);
  servers[1].SetBufferLimit(40000);
  ASSERT_EQ(cluster.Enable(), Result::Success);
  EXPECT_EQ(cluster.GetAllowedBufferSize(), 40000);

  cluster.Disable();
  // With no server in use, the default applies again.
  EXPECT_EQ(cluster.GetAllowedBufferSize(), 32784);
  EXPECT_THAT(States(), ElementsAre("DISABLED", "DISABLED"));
  EXPECT_TRUE(
      Eventually([&] { return servers[0].OpenConnectionCount() + servers[1].OpenConnectionCount() == 0; }));
}

TEST_F(Cluster, TracesItsStatisticsAndThoseOfItsServers) {
  using enum TraceField;
  const FrozenClock clock;
  BuildAndEnable(1);
  // 63 requests, or 64 with the one after the pause, over 21 seconds both give 3 a second in whole
  // numbers. There is one measurement, so the largest, smallest and current throughput agree.
  AskTimes(63);
  AdvanceClock(21s);
  AskTimes(1);
  // Begun only now, so that nothing but the statistics is captured.
  const TraceCapture capture;
  cluster.PrintStats();

  const auto records = capture.Records(TraceComponent::Statistics);
  ASSERT_THAT(capture.Texts(),
              ElementsAre("Cluster statistics", "Server statistics", "Server wait queue statistics"));
  EXPECT_THAT(records[0].Further(),
              ElementsAre(Pair(State, "INIT"), Pair(ClusterId, std::to_string(cluster.GetId())),
                          Pair(Count, "1"), Pair(MinActive, "1"), Pair(MaxThroughput, "3"),
                          Pair(MinThroughput, "3"), Pair(CurrentThroughput, "3")));
  EXPECT_THAT(records[1].Further(),
              ElementsAre(Pair(State, "ACTIVE"), Pair(Address, "127.0.0.1"),
                          Pair(Port, std::to_string(servers[0].Port())), Pair(AverageResponse, "0"),
                          Pair(MaxThroughput, "3"), Pair(MinThroughput, "3"), Pair(CurrentThroughput, "3"),
                          Pair(Count, "1"), Pair(BusyCount, "0"), Pair(FreeCount, "1")));
}

TEST_F(Cluster, StaysSoundWhileServersComeAndGoUnderManyThreads) {
  BuildAndEnable(2);
  std::atomic<bool> done = false;
  RunOnThreads(9, [&](int thread) {
    if (thread > 0) {
      // Results are ignored, as requests may fail while servers are down. But each text is unique
      // to its thread and round, so a reply handed to the wrong request would show up in the echo
      // check.
      for (int i = 0; !done; ++i) Ask(Format("%d of %d", i, thread));
      return;
    }
    for (int round = 0; round < 30; ++round) {
      servers[round % 2].DropConnections();
      if (round % 5 == 0) {
        cluster.Disable();
        cluster.Enable();
      }
      cluster.ReviveServers();
      Ask();
    }
    // The other eight threads run until this is set, so it must come after all rounds.
    done = true;
  });

  cluster.ReviveServers();
  EXPECT_THAT(States(), ElementsAre("ACTIVE", "ACTIVE"));
  AskTimes(4);
  cluster.Disable();
  // A connection lost track of during the turmoil would still be counted here.
  EXPECT_EQ(cluster.Server(0).GetOpenConnectionCount() + cluster.Server(1).GetOpenConnectionCount(), 0);
}

}  // namespace
}  // namespace qx::test
