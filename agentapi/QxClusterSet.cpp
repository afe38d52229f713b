/*
 * Decides which cluster serves the requests and moves between clusters as they fail and recover.
 * InitClusters has to run first, since it forms the list and enables the first cluster that it
 * can. After that, ChooseCluster gives out the current index, Deactivate withdraws it, and
 * RunHealthPass tends the clusters in index order, where a lower index is preferred. The current
 * index can be read without the lock, but it is set and reset only with `lock_` held, together
 * with the state changes that lead to it.
 */
#include "agentapi/QxClusterSet.h"

#include <algorithm>

#include "agentapi/ClusterFormation.h"
#include "client/QxCluster.h"
#include "logging/Messages.h"
#include "logging/Trace.h"

using qx::MessageId;
using qx::TraceField;
using State = QxClusterState;

CQxClusterSet::CQxClusterSet(const QxInitDef& settings, CQxConfigFileManager* configFileManager)
    : initDef_(settings),
      servers_(settings.servers, settings.servers + settings.serverCount),
      configFileManager_(configFileManager) {
  // The reserved pointers are not carried over from the caller's records. After that the settings
  // are pointed at the copied list, because they would otherwise still refer to the caller's
  // array.
  for (QxServerDef& server : servers_) std::ranges::fill(server.reserved, nullptr);
  initDef_.servers = servers_.data();
}

CQxClusterSet::~CQxClusterSet() = default;

// Takes the smallest limit, so that a request of this size fits whichever cluster is chosen.
std::int32_t CQxClusterSet::GetAllowedBufferSize() const {
  if (clusters_.empty()) return CQxServerHandle::kMinBufferLimit;
  std::int32_t smallest = CQxTliBuffer::ImplementationMaxSize();
  for (const auto& cluster : clusters_) smallest = std::min(smallest, cluster->GetAllowedBufferSize());
  return smallest;
}

bool CQxClusterSet::InitClusters() {
  clusters_ = qx::FormClusters(initDef_, configFileManager_);
  const CQxAutoLock held(lock_);
  // Servers that are only out of reach may come back. One that refuses the agent from the start will not.
  EnableFirstCluster(State::Failed);
  // A cluster that is out of reach or was not tried counts as usable. If cluster 0 refuses, 1 is
  // out of reach and 2 answers, they end as Failed, Inactive and Active, and the set is usable
  // with 2 as current. An empty list is not usable.
  const bool usable =
      std::ranges::any_of(clusters_, [](const auto& c) { return c->GetState() != State::Failed; });
  if (!usable) qx::LogMessage(MessageId::NoUsableServer);
  return usable;
}

int CQxClusterSet::ChooseCluster() {
  // The usual case needs no lock. The test is repeated under the lock because another thread may
  // have chosen a cluster in the meantime.
  if (const int current = currentCluster_; current != kNoCluster) return current;

  const CQxAutoLock held(lock_);
  if (currentCluster_ == kNoCluster) {
    const auto active = std::ranges::find(clusters_, State::Active, &CQxCluster::GetState);
    if (active != clusters_.end()) {
      SetCurrentCluster(static_cast<int>(active - clusters_.begin()));
    } else {
      // Only disabled clusters are tried. One that refuses now becomes Inactive, not Failed, so
      // the health pass can still revive it. The result is kNoCluster when none can be enabled.
      EnableFirstCluster(State::Inactive);
    }
  }
  return currentCluster_;
}

void CQxClusterSet::Deactivate(int index) {
  const CQxAutoLock held(lock_);
  // StateTransition returns the state it found, so when several threads report the same cluster,
  // only the first sees Active. The comparison with the current index keeps a late report from
  // resetting a switch to another cluster.
  const bool moved = Cluster(index).StateTransition(State::Active, State::Inactive) == State::Active;
  if (moved && currentCluster_ == index) ResetCurrentCluster();
}

void CQxClusterSet::EnableFirstCluster(State whenRefused) {
  for (int index = 0; index < ClusterCount(); ++index) {
    if (EnableCluster(index, whenRefused)) return;
  }
}

// Enables a cluster, if it is disabled. True when that made it the current one.
bool CQxClusterSet::EnableCluster(int index, State whenRefused) {
  CQxCluster& cluster = Cluster(index);
  if (cluster.GetState() != State::Disabled) return false;
  // Runs with the lock held, so other threads that need to choose or deactivate a cluster wait for
  // it.
  const QxClusterResult result = cluster.Enable();
  if (result == QxClusterResult::Success) {
    cluster.StateTransition(State::Disabled, State::Active);
    SetCurrentCluster(index);
    return true;
  }
  // Failed is final here: EnableCluster takes only disabled clusters, and TendCluster passes over
  // failed ones. Inactive leaves the way back open.
  const State next = result == QxClusterResult::Refused ? whenRefused : State::Inactive;
  cluster.StateTransition(State::Disabled, next);
  if (next == State::Failed) qx::LogMessage(MessageId::ClusterEnableFailed, index);
  return false;
}

void CQxClusterSet::SetCurrentCluster(int index) {
  currentCluster_ = index;
  LogClusterSwitch();
}

int CQxClusterSet::ResetCurrentCluster() {
  // Remembers the old index for LogClusterSwitch, which compares it with the next one chosen.
  previousCluster_ = currentCluster_.exchange(kNoCluster);
  return previousCluster_;
}

void CQxClusterSet::LogClusterSwitch() const {
  const int current = currentCluster_;
  // There is nothing to compare with at the first choice. Later, going from 0 to 2 is logged as a
  // failover and from 2 to 0 as a fail-back, while returning to the same cluster logs nothing.
  if (previousCluster_ == kNoCluster) return;
  if (current > previousCluster_) qx::LogMessage(MessageId::FailedOver, previousCluster_, current);
  if (current < previousCluster_) qx::LogMessage(MessageId::FailedBack, previousCluster_, current);
}

void CQxClusterSet::PrintStats() const {
  constexpr char kFunction[] = "ConnectionService";
  // Read once, so that the index tested is also the one used below, even if another thread resets
  // it meanwhile.
  const int current = currentCluster_;
  if (current == kNoCluster) {
    QX_TRACE({qx::TraceComponent::ConnectionService, kFunction}, "No active clusters found.");
  } else {
    QX_TRACE({qx::TraceComponent::Statistics, kFunction},
             {{TraceField::ClusterId, Cluster(current).GetId()},
              {TraceField::Count, ClusterCount()},
              {TraceField::State, initialized_ ? "active" : "inactive"}},
             "Request handler statistics");
  }
  for (const auto& cluster : clusters_) cluster->PrintStats();
}

void CQxClusterSet::RunHealthPass() {
  bool behindActive = false;
  // `initialized_` is tested before each cluster, so the pass ends early once it is cleared. With
  // the states Active, Inactive, Disabled, cluster 0 makes the others superfluous: 1 is disabled
  // and 2 stays disabled.
  for (int index = 0; index < ClusterCount() && initialized_; ++index) {
    if (TendCluster(index, behindActive)) behindActive = true;
  }
}

// Tells whether the cluster was active beforehand. One that only becomes so here has yet to prove itself, and
// does not make those behind it superfluous.
bool CQxClusterSet::TendCluster(int index, bool behindActive) {
  CQxCluster& cluster = Cluster(index);
  State found = State::Init;
  {
    const CQxAutoLock held(lock_);
    // Read before EnableCluster can change it, so a cluster that was just enabled still counts as
    // Disabled below and is left for the next pass.
    found = cluster.GetState();
    if (found == State::Disabled && !behindActive) EnableCluster(index, State::Inactive);
    if (found == State::Inactive && behindActive) {
      cluster.Disable();
      cluster.StateTransition(State::Inactive, State::Disabled);
      return false;
    }
  }
  if (found != State::Active && found != State::Inactive) return false;

  // Called without the lock, so that requests need not wait while servers are being revived.
  const bool tooFewServers = cluster.ReviveServers();
  // The state may have changed while the lock was free, so the transition tests it anew instead of
  // relying on `found`.
  const CQxAutoLock held(lock_);
  // Without a current cluster, the next request chooses the first active one: that is the fail-back.
  if (!tooFewServers && cluster.StateTransition(State::Inactive, State::Active) == State::Inactive) {
    // If cluster 0 recovers while 1 is current, the next ChooseCluster finds 0 first and logs a
    // fail-back from 1 to 0.
    ResetCurrentCluster();
  }
  return found == State::Active;
}
