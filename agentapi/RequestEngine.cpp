#include "agentapi/RequestEngine.h"

#include "agentapi/QxAgentHandle.h"
#include "base/NoThrow.h"
#include "client/QxCluster.h"
#include "logging/Trace.h"

using qx::EngineResult;

namespace {

constexpr qx::TraceSite kSite{qx::TraceComponent::RequestEngine, "ProcessRequest"};

// Each failure takes a cluster out of use, but the health pass may bring clusters back as fast as a slow
// request wears them out.
constexpr int kAttemptsPerCluster = 2;

EngineResult Leave(EngineResult result) {
  QX_TRACE_LEAVE(kSite, static_cast<std::int32_t>(result));
  return result;
}

EngineResult SendWithFailover(CQxClusterSet& set, CQxTliBuffer& packet) {
  if (!set.IsInitialized()) return EngineResult::Failure;
  QxClusterResult last = QxClusterResult::Failure;
  for (int attempts = kAttemptsPerCluster * set.ClusterCount(); attempts > 0; --attempts) {
    const int index = set.ChooseCluster();
    if (index == CQxClusterSet::kNoCluster) break;
    last = set.Cluster(index).ProcessRequest(packet);
    if (last == QxClusterResult::Success) return Leave(EngineResult::Success);
    if (last == QxClusterResult::RequestFailed) return Leave(EngineResult::Failure);
    set.Deactivate(index);
    if (!set.IsInitialized()) return EngineResult::Failure;
  }
  QX_TRACE(kSite, "No active clusters found.");
  return Leave(last == QxClusterResult::TimedOut ? EngineResult::TimedOut : EngineResult::Failure);
}

}  // namespace

EngineResult ProcessRequest(QxAgentHandle& handle, CQxTliBuffer& packet) noexcept {
  QX_TRACE_ENTER(kSite);
  return qx::NoThrow(EngineResult::Failure, [&] { return SendWithFailover(*handle.clusterSet, packet); });
}

int BoundedStrLen(const char* text) {
  constexpr int kBound = 4096;
  for (int length = 0; text && length < kBound; ++length) {
    if (text[length] == '\0') return length;
  }
  return -1;
}
