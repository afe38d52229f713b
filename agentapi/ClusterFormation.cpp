#include "agentapi/ClusterFormation.h"

#include <algorithm>
#include <span>

#include "base/Text.h"
#include "logging/Messages.h"
#include "logging/Trace.h"

namespace qx {
namespace {

constexpr TraceSite kSite{TraceComponent::Init, "Qx_AgentApi_Init"};

// Which server goes where. Without a cluster, the record cannot be used.
struct Layout {
  struct Place {
    int cluster;
    std::int32_t port;
  };

  int clusterCount = 0;
  std::int32_t clusterCapacity = 0;
  std::int32_t thresholdPercent = 0;
  std::vector<Place> places;  // one for each server
};

std::span<const QxServerDef> ServersOf(const QxInitDef& settings) {
  return {settings.servers, static_cast<std::size_t>(settings.serverCount)};
}

std::int32_t FirstPortOf(const QxServerDef& server) {
  if (server.port != 0) return server.port;
  return server.altPort1 != 0 ? server.altPort1 : server.altPort2;
}

// Before version 6, each server is a cluster of its own or all of them are one.
Layout LayoutByFailoverFlag(const QxInitDef& settings) {
  QX_TRACE(kSite, "Converting to v6 configuration");
  const bool apart = settings.failover != 0;
  Layout layout{.clusterCount = apart ? settings.serverCount : 1,
                .clusterCapacity = apart ? 1 : settings.serverCount};
  for (const QxServerDef& server : ServersOf(settings)) {
    layout.places.push_back({apart ? static_cast<int>(layout.places.size()) : 0, FirstPortOf(server)});
  }
  return layout;
}

Layout LayoutBySequenceNumber(const QxInitDef& settings) {
  Layout layout{.clusterCapacity = settings.serverCount,
                .thresholdPercent = static_cast<std::int32_t>(settings.failover)};
  for (const QxServerDef& server : ServersOf(settings)) {
    if (server.clusterSeq < 1 || server.clusterSeq > QX_MAX_CLUSTERS) {
      QX_TRACE(kSite, "Bad cluster sequence number specified");
      return {};
    }
    layout.clusterCount = std::max(layout.clusterCount, server.clusterSeq);
    layout.places.push_back({server.clusterSeq - 1, server.port});
  }
  return layout;
}

std::unique_ptr<CQxCluster> MakeCluster(const Layout& layout, int index) {
  auto cluster = std::make_unique<CQxCluster>();
  const bool usable =
      cluster->Init(layout.clusterCapacity, layout.thresholdPercent) == QxClusterResult::Success;
  cluster->StateTransition(QxClusterState::Init, usable ? QxClusterState::Disabled : QxClusterState::Failed);
  if (!usable) LogMessage(MessageId::ClusterInitFailed, index);
  return cluster;
}

}  // namespace

std::vector<std::unique_ptr<CQxCluster>> FormClusters(const QxInitDef& settings,
                                                      CQxConfigFileManager* secretProvider) {
  const Layout layout =
      settings.version < QX_API_VERSION_6 ? LayoutByFailoverFlag(settings) : LayoutBySequenceNumber(settings);
  std::vector<std::unique_ptr<CQxCluster>> clusters;
  clusters.reserve(layout.clusterCount);
  for (int index = 0; index < layout.clusterCount; ++index) clusters.push_back(MakeCluster(layout, index));

  bool anyAdded = false;
  for (std::size_t i = 0; i < layout.places.size(); ++i) {
    const QxServerDef& server = settings.servers[i];
    CQxCluster& cluster = *clusters[layout.places[i].cluster];
    if (cluster.GetState() == QxClusterState::Failed) continue;
    const QxClusterResult result =
        cluster.AddServer({.host = TextOf(server.address),
                           .port = layout.places[i].port,
                           .agentHostName = TextOf(settings.hostName),
                           .maskedSecret = settings.sharedSecret,
                           .secretProvider = secretProvider,
                           .maxConnections = server.maxSocketsPerPort,
                           .minConnections = server.minSocketsPerPort,
                           .step = server.newSocketStep,
                           .timeoutSeconds = server.requestTimeout,
                           .handshakeValue = static_cast<std::uint32_t>(settings.version)});
    if (result == QxClusterResult::Success) {
      anyAdded = true;
    } else {
      LogMessage(MessageId::AddServerFailed, TextOf(server.address), server.port);
    }
  }
  if (!anyAdded) clusters.clear();
  return clusters;
}

}  // namespace qx
