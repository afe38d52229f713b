// A handle's background thread: what it does, and how it is started and stopped.
#include <chrono>

#include "agentapi/QxClusterSet.h"
#include "base/NoThrow.h"
#include "client/QxCluster.h"
#include "logging/Trace.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 1s;
constexpr int kTicksPerStatistics = 15;
constexpr int kTicksPerHealthPass = 30;

// Together, the five seconds that stopping may take.
constexpr auto kTimeToFinish = 4s;
constexpr auto kTimeToExit = 1s;

}  // namespace

void ConnectionService(CQxClusterSet& set) {
  constexpr qx::TraceSite kSite{qx::TraceComponent::ConnectionService, "ConnectionService"};
  QX_TRACE_ENTER(kSite);
  int ticks = 0;
  while (!set.wakeEvent_.WaitFor(kTick) && set.IsInitialized()) {
    ticks = (ticks + 1) % kTicksPerHealthPass;
    qx::NoThrow([&] {
      if (ticks % kTicksPerStatistics == 0) set.PrintStats();
      if (ticks == 0) set.RunHealthPass();
    });
  }
  set.doneEvent_.Set();
  QX_TRACE_LEAVE(kSite, 0);
}

bool CQxClusterSet::Start(const std::shared_ptr<CQxClusterSet>& set) {
  set->initialized_ = true;
  return set->serviceThread_.Start([set] { ConnectionService(*set); });
}

void CQxClusterSet::Stop() {
  initialized_ = false;
  if (!EndServiceThread()) return;

  const CQxAutoLock held(lock_);
  for (const auto& cluster : clusters_) {
    cluster->Disable();
    cluster->StateTransition(cluster->GetState(), QxClusterState::Disabled);
  }
}

// False when the thread is stuck, perhaps with the set's lock and a cluster's.
bool CQxClusterSet::EndServiceThread() {
  if (!serviceThread_.Joinable()) return true;
  for (const auto& cluster : clusters_) cluster->Interrupt();
  wakeEvent_.Set();

  // Two waits, because under the Windows loader lock a thread can finish its work but not exit.
  const bool finished = doneEvent_.WaitFor(kTimeToFinish);
  if (serviceThread_.JoinFor(kTimeToExit)) return true;
  serviceThread_.Detach();
  return finished;
}
