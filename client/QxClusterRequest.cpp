// How a cluster picks a server for a request, and what it does when that server fails.
#include <algorithm>

#include "client/QxCluster.h"
#include "client/QxTicks.h"

namespace {

using Result = QxClusterResult;

constexpr qx::TraceSite kTimerSite{qx::TraceComponent::Cluster, "CQxCluster::ProcessRequest"};
constexpr qx::TraceSite kRequestSite{qx::TraceComponent::Cluster, "ProcessRequest"};

constexpr double kFullCapacity = 100;
// Only the ratios between the servers' speeds matter.
constexpr double kSpeedScale = 1000;

bool IsActive(const CQxServerHandle& server) { return server.GetState() == QxServerState::Active; }

}  // namespace

Result CQxCluster::ProcessRequest(CQxTliBuffer& packet) {
  const std::int64_t start = GetTicks();
  if (start < 0) QX_TRACE(kTimerSite, TraceFields(), "GetTicks() failed for start time.");

  Result result = Result::Failure;
  while (CQxServerHandle* server = PickServer()) {
    result = server->SendRequest(packet);
    if (result == Result::Success) RecordSuccess(*server, start);
    if (result == Result::Success || result == Result::RequestFailed) break;

    // Of the requests that fail on a server together, the first one deals with it and decides whether the
    // cluster has failed. The others just move on.
    if (!Move(*server, QxServerState::Active, QxServerState::Inter)) continue;
    if (!SurviveFailure(*server, result)) break;
    if (HasExpired(start)) return Result::TimedOut;
  }
  return result;
}

CQxServerHandle* CQxCluster::PickServer() {
  const CQxAutoLock held(lock_);
  return GetServer();
}

// The active server with the most capacity left, or null.
CQxServerHandle* CQxCluster::GetServer() {
  constexpr qx::TraceSite kSite{qx::TraceComponent::Cluster, "GetServer"};
  if (!servers_.empty()) {
    std::size_t best = 0;
    const bool upToDate = FindBestShare(best);
    if (!upToDate) {
      QX_TRACE({qx::TraceComponent::Cluster, "Get Server"}, TraceFields(), "Recalibrating distribution.");
    }
    if (!upToDate || shares_[best].capacity <= 0) {
      RecalibrateDistribution();
      FindBestShare(best);
    }

    Share& share = shares_[best];
    if (share.capacity > 0) {
      share.capacity -= share.decrement;
      QX_TRACE(kSite, TraceFields(),
               "Selected server %s: Current total capacity: %3.4g, current throughput: %3.4g",
               servers_[best]->GetHostName(), share.capacity, share.decrement);
      return servers_[best].get();
    }
  }
  QX_TRACE(kSite, TraceFields(), "No good servers found.");
  return nullptr;
}

// Moves `best` to any share with more capacity. False on meeting capacity for a server that is not active.
bool CQxCluster::FindBestShare(std::size_t& best) const {
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    if (shares_[i].capacity > 0 && !IsActive(*servers_[i])) return false;
    if (shares_[i].capacity > shares_[best].capacity) best = i;
  }
  return true;
}

void CQxCluster::RecalibrateDistribution() {
  constexpr qx::TraceSite kSite{qx::TraceComponent::Cluster, "Recalibrate Distribution"};
  double totalSpeed = 0;
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    const CQxServerHandle& server = *servers_[i];
    shares_[i] = {};
    if (!IsActive(server)) {
      QX_TRACE(kSite, TraceFields(), "Server %s is not ACTIVE", server.GetHostName());
      continue;
    }
    const std::int64_t ticks = server.GetStatistics().averageResponseTicks;
    const double speed = kSpeedScale / (static_cast<double>(ticks) + 1);
    QX_TRACE(kSite, TraceFields(), "Average response time for server %s is %lld ticks, thr is %3.4g",
             server.GetHostName(), static_cast<long long>(ticks), speed);
    totalSpeed += speed;
    shares_[i] = {.capacity = kFullCapacity, .decrement = speed};
  }

  if (totalSpeed == 0) QX_TRACE(kSite, TraceFields(), "No servers are available.");
  for (Share& share : shares_) {
    if (share.decrement != 0) share.decrement = totalSpeed / share.decrement;
  }
}

void CQxCluster::RecordSuccess(CQxServerHandle& server, std::int64_t start) {
  const std::int64_t now = GetTicks();
  const bool timed = start >= 0 && now > 0;
  {
    const CQxAutoLock held(lock_);
    server.StateTransition(QxServerState::Inactive, QxServerState::Active);
    if (timed) UpdateStatistics(now, now - start);
  }
  if (!timed) QX_TRACE(kTimerSite, TraceFields(), "Timer Issues -- not updating statistics");
}

void CQxCluster::UpdateStatistics(std::int64_t now, std::int64_t responseTicks) {
  throughput_.Count(now, std::max<std::int64_t>(responseTicks, 0));
}

// Takes a server that the caller has moved to Inter out of that state. False when too few are active then.
bool CQxCluster::SurviveFailure(CQxServerHandle& server, Result result) {
  QX_TRACE(kRequestSite, TraceFields(), "Request failed with %d error code.", static_cast<int>(result));
  if (result == Result::TimedOut) DeleteIdleConnections();
  const bool reconnected =
      server.GetOpenConnectionCount() == 0 && server.InitConnections(1) == Result::Success;

  const CQxAutoLock held(lock_);
  server.StateTransition(QxServerState::Inter, reconnected ? QxServerState::Active : QxServerState::Inactive);
  if (GetActiveServerCount() >= minActive_) return true;
  QX_TRACE(kRequestSite, TraceFields(), "The number of active servers fell below the threshold.");
  server.StateTransition(QxServerState::Active, QxServerState::Inactive);
  return false;
}

// A time-out often means that a firewall forgot an idle connection, and then it has forgotten others too.
void CQxCluster::DeleteIdleConnections() {
  const CQxAutoLock held(lock_);
  const bool onlyConnection = servers_.size() == 1 && servers_.front()->GetOpenConnectionCount() == 1;
  for (const auto& server : servers_) {
    if (server->GetState() != QxServerState::Disabled) server->DeleteIdleConnections(onlyConnection);
  }
}

bool CQxCluster::HasExpired(std::int64_t start) const {
  const std::int64_t limit = 2 * sumOfTimeouts_;
  const std::int32_t elapsed = ConvertTicksToSec(GetTicks() - start);
  // Time that ran backwards cannot be trusted to end the retries, so it ends them now.
  if (elapsed >= 0 && elapsed <= limit) return false;
  QX_TRACE(kRequestSite, TraceFields(), "Maximum request timeout %lld has expired.",
           static_cast<long long>(limit));
  return true;
}
