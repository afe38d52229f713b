#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QxAgentAPI.h"
#include "agentapi/QxClusterSet.h"
#include "base/Mutex.h"

class QxAgentKeyStore;

// What stands behind the opaque handle. Qx_AgentApi_Init makes it and Qx_AgentApi_UnInit frees it; in between
// any number of threads use it, and the two pointers are neither null nor changed.
struct QxAgentHandle {
  explicit QxAgentHandle(const QxInitDef& init);
  QxAgentHandle(const QxAgentHandle&) = delete;
  QxAgentHandle& operator=(const QxAgentHandle&) = delete;
  ~QxAgentHandle();

  // Polls may overlap; the reply that is read last wins.
  std::atomic<std::int64_t> managementSeq = 0;
  const std::uint32_t failover;
  // Goes into the header of every request.
  const std::int32_t version;
  bool conApiStarted = false;
  // Has no lock: the call that sets it must not overlap any other.
  char defaultAgentName[sizeof(QxResourceContext::agentName)] = {};

  // Shared with the service thread, which outlives the handle when it is stuck at shutdown.
  std::shared_ptr<CQxClusterSet> clusterSet;
  std::unique_ptr<QxAgentKeyStore> keyStore;
  // Held across a whole poll for the agent keys, so it comes before every other lock.
  qx::Mutex keyRefreshLock;
};
