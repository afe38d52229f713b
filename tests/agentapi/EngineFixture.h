// A view of a handle from the inside, for the tests of its life cycle, its engine and its service thread.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "agentapi/QxAgentHandle.h"
#include "agentapi/RequestEngine.h"
#include "client/QxCluster.h"
#include "tests/support/Echo.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestAgent.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {

struct EchoServer : StandInServer {
  EchoServer() { OnRequest(Echo); }
};

// Each server in a cluster of its own, in this order.
inline AgentSettings InClusters(AgentSettings::Servers servers) {
  AgentSettings settings;
  for (const StandInServer& server : servers) {
    settings.Add(server, static_cast<int>(settings.servers.size()) + 1);
  }
  return settings;
}

class InspectedAgent : public TestAgent {
 public:
  using TestAgent::TestAgent;

  QxAgentHandle& Inside() const { return *static_cast<QxAgentHandle*>(Handle()); }
  CQxClusterSet& Set() const { return *Inside().clusterSet; }

  std::vector<std::string> States() const {
    std::vector<std::string> names;
    for (int i = 0; i < Set().ClusterCount(); ++i) names.emplace_back(NameOf(Set().Cluster(i).GetState()));
    return names;
  }

  // A request that succeeds must have got its own reply.
  EngineResult Ask(const std::string& text = "question") const {
    EchoPacket packet(text);
    const EngineResult result = ProcessRequest(Inside(), packet);
    if (result == EngineResult::Success) {
      EXPECT_EQ(packet.Echoed(), text);
    }
    return result;
  }
};

}  // namespace qx::test
