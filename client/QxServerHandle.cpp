// A server's settings, state and statistics.
#include "client/QxServerHandle.h"

#include <algorithm>
#include <limits>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "client/QxTicks.h"

using qx::TraceField;

namespace {

// The atomic increment gives handles constructed on different threads different ids.
std::atomic<std::uint32_t> nextServerId = 0;

// Runs before Init stores anything, so rejected settings leave the handle as it was. Ports 1 to
// 65535 pass, and so does a time-out of 0, but the smallest of the three pool numbers must be at
// least 1. With a provider the size of the masked secret is not checked, since Init then does not
// copy it.
bool IsValid(const qx::ServerSettings& settings) {
  const bool hasPort = settings.port >= 1 && settings.port <= std::numeric_limits<std::uint16_t>::max();
  const bool hasSecret = settings.secretProvider || settings.maskedSecret.size() == qx::kSharedSecretSize;
  return !settings.host.empty() && hasPort && !settings.agentHostName.empty() && hasSecret &&
         std::min({settings.maxConnections, settings.minConnections, settings.step}) >= 1 &&
         settings.timeoutSeconds >= 0;
}

}  // namespace

// The enumerator's value is the index, so the names must keep the order of QxServerState: Inter is
// 4 and gives "INTER".
const char* qx::NameOf(QxServerState state) {
  constexpr const char* kNames[] = {"INIT", "INACTIVE", "ACTIVE", "DISABLED", "INTER", "FAILED"};
  return kNames[static_cast<int>(state)];
}

CQxServerHandle::CQxServerHandle() : id_(nextServerId++) {}

CQxServerHandle::~CQxServerHandle() { ReleaseAllConnections(); }

QxClusterResult CQxServerHandle::Init(const qx::ServerSettings& settings) {
  if (!IsValid(settings)) return QxClusterResult::Failure;
  port_ = settings.port;
  secretProvider_ = settings.secretProvider;
  // IsValid has checked that the source has exactly kSharedSecretSize characters, so the copy
  // fills the field and cannot run past it.
  if (!secretProvider_) std::ranges::copy(settings.maskedSecret, maskedSecret_.begin());
  maxConnections_ = settings.maxConnections;
  minConnections_ = settings.minConnections;
  step_ = settings.step;
  timeoutSeconds_ = settings.timeoutSeconds;
  handshakeValue_ = settings.handshakeValue;
  // Copying the two strings may need memory. If that runs out, Init gives Failure with the numbers
  // above already stored.
  return qx::NoThrow(QxClusterResult::Failure, [&] {
    host_ = settings.host;
    agentHostName_ = settings.agentHostName;
    return QxClusterResult::Success;
  });
}

QxServerState CQxServerHandle::StateTransition(QxServerState from, QxServerState to) {
  // The test and the store are separate steps, and only the cluster's lock keeps another
  // transition from coming between them. A caller whose `from` is Active and who gets Inter back
  // knows that nothing has changed. Failed is never left.
  const QxServerState found = state_;
  if (found != from || found == QxServerState::Failed || found == to) return found;
  state_ = to;
  QX_TRACE({qx::TraceComponent::Server, "StateTransition"}, TraceFields(), "State transition from %s to %s\n",
           qx::NameOf(from), qx::NameOf(to));
  // A server that becomes Active later starts with fresh figures, not with those from before it
  // was taken out of use.
  if (to != QxServerState::Active) {
    const CQxAutoLock held(lock_);
    statistics_.Reset();
  }
  return found;
}

// False for a negative time, which the caller logs once it has given up the lock.
bool CQxServerHandle::UpdateStatistics(std::int64_t now, std::int64_t responseTicks) {
  // Zero is a sound time, as a request may start and end within one tick.
  if (responseTicks < 0) return false;
  statistics_.AddSample(now, responseTicks);
  return true;
}

QxServerStatisticsSnapshot CQxServerHandle::GetStatistics() const {
  // The snapshot is filled in before the lock is given up, so its figures belong to the same
  // moment.
  const CQxAutoLock held(lock_);
  const qx::Throughput& throughput = statistics_.throughput;
  return {.averageResponseMsec = ConvertTicksToMsec(statistics_.averageResponseTicks),
          .currentThroughput = throughput.current,
          .maxThroughput = throughput.maximum,
          .minThroughput = throughput.minimum,
          .averageThroughput = throughput.average,
          .averageResponseTicks = statistics_.averageResponseTicks};
}

void CQxServerHandle::PrintStats(std::string* text) const {
  // GetStatistics takes lock_ itself, so the call has to stay outside the block below. The figures
  // may therefore be slightly older than the counts.
  const QxServerStatisticsSnapshot figures = GetStatistics();
  std::int32_t open = 0;
  std::int32_t free = 0;
  std::int32_t busy = 0;
  CQxServerWaitQueue::Counts queue;
  {
    // Copied under one lock, the counts agree with each other, and formatting and tracing can run
    // without it. The timed-out connections are what remains: with 5 open, 2 busy and 1 free, the
    // text shows 2.
    const CQxAutoLock held(lock_);
    open = open_;
    free = static_cast<std::int32_t>(free_.size());
    busy = busy_;
    queue = waitQueue_.GetCounts();
  }

  if (text) {
    *text += qx::Format(
        "    Server [%s:%d]: \n"
        "        state is %s \n"
        "        average response time is %d (msec)\n"
        "        average response time tics is %lld (ticks)\n"
        "        throughput is %d (req/sec)\n"
        "        max throughput is %d (req/sec)\n"
        "        min throughput is %d (req/sec)\n"
        "        avg throughput is %d (req/sec)\n"
        "        Connections:\n"
        "            connection count is %d\n"
        "            free connection count is %d\n"
        "            busy connection count is %d\n"
        "            timedout connection count is %d\n",
        GetHostName(), port_, qx::NameOf(state_), figures.averageResponseMsec,
        static_cast<long long>(figures.averageResponseTicks), figures.currentThroughput,
        figures.maxThroughput, figures.minThroughput, figures.averageThroughput, open, free, busy,
        open - busy - free);
  } else {
    QX_TRACE({qx::TraceComponent::Statistics, "PrintStats"},
             {{TraceField::State, qx::NameOf(state_)},
              {TraceField::Address, GetHostName()},
              {TraceField::Port, port_},
              {TraceField::AverageResponse, static_cast<std::int32_t>(figures.averageResponseTicks)},
              {TraceField::MaxThroughput, figures.maxThroughput},
              {TraceField::MinThroughput, figures.minThroughput},
              {TraceField::CurrentThroughput, figures.currentThroughput},
              {TraceField::Count, open},
              {TraceField::BusyCount, busy},
              {TraceField::FreeCount, free}},
             "Server statistics");
  }
  queue.PrintStats(text);
}

// Reads only atomics and what Init has fixed, so it needs no lock and can be called with or
// without one.
qx::TraceFields CQxServerHandle::TraceFields() const {
  return {{TraceField::State, qx::NameOf(state_)},
          {TraceField::Address, GetHostName()},
          {TraceField::Port, port_},
          {TraceField::Count, GetOpenConnectionCount()}};
}

void CQxServerHandle::Trace(const char* function, const char* message, qx::SourcePosition where) const {
  // The test saves building the fields when nothing is traced. The message is passed as an
  // argument to "%s", so a percent sign in it is not taken for a format.
  if (qx::IsTracing()) {
    qx::Tracer(where).Event({qx::TraceComponent::Server, function}, TraceFields(), "%s", message);
  }
}
