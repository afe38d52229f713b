// A cluster's servers, and how they are enabled, disabled and revived.
#include "client/QxCluster.h"

#include <algorithm>
#include <optional>

#include "base/NoThrow.h"
#include "client/QxTicks.h"
#include "logging/Messages.h"

using qx::TraceField;

namespace {

using Result = QxClusterResult;

constexpr std::int32_t kWholePercent = 100;

std::atomic<std::uint32_t> nextClusterId = 0;

constexpr qx::TraceSite In(const char* function) { return {qx::TraceComponent::Cluster, function}; }

// Rounded up, and in integers, so that no rounding error can ask for one server more.
std::int32_t MinActive(std::int64_t percent, std::int64_t serverCount) {
  // 50 percent of 3 servers gives (150 + 99) / 100 = 2. A threshold of 0 gives 0, which is raised
  // to 1, so a cluster without an active server never counts as healthy.
  return std::max(static_cast<std::int32_t>((percent * serverCount + kWholePercent - 1) / kWholePercent), 1);
}

}  // namespace

const char* qx::NameOf(QxClusterState state) {
  // Indexed by the enumerator's value, so the names must keep the order of QxClusterState.
  constexpr const char* kNames[] = {"INIT", "INACTIVE", "ACTIVE", "DISABLED", "FAILED"};
  return kNames[static_cast<int>(state)];
}

CQxCluster::CQxCluster() : id_(nextClusterId++) {}

Result CQxCluster::Init(std::int32_t serverCount, std::int32_t thresholdPercent) {
  if (serverCount < 1 || thresholdPercent < 0 || thresholdPercent > kWholePercent) return Result::Failure;
  capacity_ = serverCount;
  thresholdPercent_ = thresholdPercent;

  const std::int64_t now = GetTicks();
  // A clock that yields negative ticks or seconds does not fail Init; it makes the client change
  // to whole-second ticks.
  if (now < 0 || ConvertTicksToSec(now) < 0) {
    qx::LogMessage(qx::MessageId::TickCounterUnusable);
    qx::UseWholeSecondTicks();
  }
  return Result::Success;
}

Result CQxCluster::AddServer(const qx::ServerSettings& settings) {
  QX_TRACE(In("AddServer"), TraceFields(), "Adding server");
  if (ServerCount() == capacity_) return Result::Refused;
  const bool added = qx::NoThrow(false, [&] {
    const CQxAutoLock held(lock_);
    auto server = std::make_unique<CQxServerHandle>();
    const bool valid = server->Init(settings) == Result::Success;
    // An invalid server is never added to the list: the handle is destroyed on return, and the
    // cluster keeps its servers and its sum of timeouts.
    server->StateTransition(QxServerState::Init, valid ? QxServerState::Disabled : QxServerState::Failed);
    if (!valid) return false;
    // The shares grow first because either step may throw. A spare share does no harm and is used
    // by the next server added, whereas a server without a share would be indexed past the end.
    shares_.resize(servers_.size() + 1);
    servers_.push_back(std::move(server));
    sumOfTimeouts_ += settings.timeoutSeconds;
    return true;
  });
  if (!added) QX_TRACE(In("AddServer"), TraceFields(), "Failed to add server.");
  return added ? Result::Success : Result::Failure;
}

std::int32_t CQxCluster::GetActiveServerCount() const {
  return static_cast<std::int32_t>(
      std::ranges::count(servers_, QxServerState::Active, &CQxServerHandle::GetState));
}

std::int32_t CQxCluster::GetAllowedBufferSize() const {
  std::optional<std::int32_t> smallest;
  for (const auto& server : servers_) {
    // Inactive servers still count, since they may be revived and then get requests of the agreed
    // size. With no server in use, the result is the minimum limit.
    if (server->GetState() == QxServerState::Disabled) continue;
    smallest = std::min(smallest.value_or(CQxTliBuffer::ImplementationMaxSize()), server->GetBufferLimit());
  }
  return smallest.value_or(CQxServerHandle::kMinBufferLimit);
}

// The check and the write are separate steps, so only the set's lock keeps two callers from both
// changing the state. Nothing leaves Failed.
QxClusterState CQxCluster::StateTransition(QxClusterState from, QxClusterState to) {
  const QxClusterState found = state_;
  if (found != from || found == QxClusterState::Failed || found == to) return found;
  state_ = to;
  QX_TRACE(In("StateTransition"), TraceFields(), "State transition from %s to %s\n", qx::NameOf(from),
           qx::NameOf(to));
  // Leaving Active drops the open window, so that the time without requests does not lower the
  // next rate.
  if (to != QxClusterState::Active) {
    const CQxAutoLock held(lock_);
    throughput_.Reset();
  }
  return found;
}

Result CQxCluster::Enable() {
  QX_TRACE(In("Enable"), TraceFields(), "Enabling cluster");
  const CQxAutoLock held(lock_);
  // Based on the servers that were really added, which may be fewer than the capacity given to
  // Init.
  minActive_ = MinActive(thresholdPercent_, ServerCount());
  std::int32_t activated = 0;
  std::int32_t refused = 0;
  for (const auto& server : servers_) {
    const Result result = server->InitConnections(server->GetMinConnections());
    if (result == Result::Success) ++activated;
    if (result == Result::Refused) ++refused;
    // A refusal may be one dropped handshake, and only an inactive server is ever tried again.
    server->StateTransition(QxServerState::Disabled,
                            result == Result::Success ? QxServerState::Active : QxServerState::Inactive);
  }

  if (activated >= minActive_) {
    QX_TRACE(In("Enable"), TraceFields(), "Cluster enabled");
    return Result::Success;
  }
  // One refusal among other failures is not enough. With 3 servers and a minimum of 2, one success
  // and two refusals end in Failure, and the one active server stays active.
  if (refused == ServerCount()) {
    QX_TRACE(In("Enable"), TraceFields(), "Failed to enable cluster");
    return Result::Refused;
  }
  QX_TRACE(In("Enable"), TraceFields(), "Cluster enabled but not activated");
  return Result::Failure;
}

void CQxCluster::Disable() {
  QX_TRACE(In("Disable"), TraceFields(), "Disabling cluster");
  {
    const CQxAutoLock held(lock_);
    for (const auto& server : servers_) {
      server->ReleaseAllConnections();
      // Passing the state just read as `from` asks for the change whatever that state is. A Revive
      // under way then no longer finds the server in Inter, and so cannot make it active again.
      server->StateTransition(server->GetState(), QxServerState::Disabled);
    }
  }
  QX_TRACE(In("Disable"), TraceFields(), "Cluster disabled");
}

// Connects without holding the cluster's lock, so requests can go on meanwhile; the lock is taken
// at the end just to read `minActive_`. A server that another thread holds in Inter counts as not
// active.
bool CQxCluster::ReviveServers() {
  std::int32_t active = 0;
  for (const auto& server : servers_) {
    if (server->GetState() == QxServerState::Active || Revive(*server)) ++active;
  }
  const CQxAutoLock held(lock_);
  return active < minActive_;
}

bool CQxCluster::Revive(CQxServerHandle& server) {
  // This claims the server: of two threads that try at once, only one finds it Inactive, and the
  // other leaves it alone.
  if (!Move(server, QxServerState::Inactive, QxServerState::Inter)) return false;
  const Result result =
      server.GetOpenConnectionCount() > 0 ? server.RetryTimedoutConnections() : server.InitConnections(1);
  if (result == Result::Success) return Move(server, QxServerState::Inter, QxServerState::Active);
  // Its other connections are unlikely to be any better, and without them the next pass connects afresh.
  if (result == Result::ConnectFailed) server.ReleaseAllConnections();
  // Every way out after the claim must leave Inter, because later passes look only for Inactive
  // servers and would never try this one again.
  Move(server, QxServerState::Inter, QxServerState::Inactive);
  return false;
}

// True when this call made the change.
bool CQxCluster::Move(CQxServerHandle& server, QxServerState from, QxServerState to) {
  const CQxAutoLock held(lock_);
  return server.StateTransition(from, to) == from;
}

void CQxCluster::Interrupt() {
  // Backwards, so that a pass which is woken on one server finds the next one interrupted already.
  for (int index = ServerCount() - 1; index >= 0; --index) Server(index).Interrupt();
}

void CQxCluster::PrintStats() const {
  if (!qx::IsTracing()) return;
  qx::TraceFields fields = TraceFields();
  {
    // The lock covers just the copying of the figures, and is let go before the servers are asked
    // to trace theirs.
    const CQxAutoLock held(lock_);
    fields.Add({{TraceField::MinActive, minActive_},
                {TraceField::MaxThroughput, throughput_.maximum},
                {TraceField::MinThroughput, throughput_.minimum},
                {TraceField::CurrentThroughput, throughput_.current}});
  }
  QX_TRACE({qx::TraceComponent::Statistics, "PrintStats"}, fields, "Cluster statistics");
  for (const auto& server : servers_) server->PrintStats(nullptr);
}

// Reads only the atomic state and members that are constant once the servers are added, so it may
// be called with or without the lock.
qx::TraceFields CQxCluster::TraceFields() const {
  return {{TraceField::State, qx::NameOf(state_)},
          {TraceField::ClusterId, id_},
          {TraceField::Count, ServerCount()}};
}
