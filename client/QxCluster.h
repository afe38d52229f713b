#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Mutex.h"
#include "client/QxRequestStatistics.h"
#include "client/QxServerHandle.h"
#include "logging/Trace.h"
#include "tli/QxClusterResult.h"

enum class QxClusterState {
  Init = 0,
  Inactive = 1,  // failed lately; the health pass tries it again
  Active = 2,    // takes requests
  Disabled = 3,  // has no connections, and may be enabled
  Failed = 4,    // final
};

namespace qx {
const char* NameOf(QxClusterState state);
}  // namespace qx

// A group of servers that share the requests, each in proportion to its speed, and stand in for each other.
//
// One thread calls Init and AddServer. From then on the list of servers is constant and needs no lock, and
// any thread may call anything else. Nothing throws.
//
// Its lock comes after the cluster set's and before a server's. Enable holds it while it connects. Everybody
// else who has to connect first moves the server to Inter, which keeps others off it, and lets the lock go.
class CQxCluster {
 public:
  CQxCluster();
  CQxCluster(const CQxCluster&) = delete;
  CQxCluster& operator=(const CQxCluster&) = delete;

  // The cluster takes `serverCount` servers at most. It fails when less than `thresholdPercent` of those that
  // were added are active.
  QxClusterResult Init(std::int32_t serverCount, std::int32_t thresholdPercent);
  // Failure leaves the cluster as it was; Refused means that it is full.
  QxClusterResult AddServer(const qx::ServerSettings& settings) QX_EXCLUDES(lock_);

  std::uint32_t GetId() const { return id_; }
  QxClusterState GetState() const { return state_; }
  std::int32_t ServerCount() const { return static_cast<std::int32_t>(servers_.size()); }
  CQxServerHandle& Server(int index) const { return *servers_[index]; }
  std::int32_t GetActiveServerCount() const;
  // The largest request that all servers in use take.
  std::int32_t GetAllowedBufferSize() const;

  // Changes the state only when it is `from`, and returns the state found. The caller holds the set's lock.
  QxClusterState StateTransition(QxClusterState from, QxClusterState to) QX_EXCLUDES(lock_);

  // Opens each server's first connections. Success when enough servers are active; Refused when all of them
  // failed over the secret or the handshake; otherwise Failure.
  QxClusterResult Enable() QX_EXCLUDES(lock_);
  void Disable() QX_EXCLUDES(lock_);
  // Tries the inactive servers again. True when there are still too few active ones.
  bool ReviveServers() QX_EXCLUDES(lock_);
  // For shutdown: interrupts every server. It does not take the cluster's lock, so it also ends an Enable.
  void Interrupt();

  // Replaces the request in `packet` by its reply, trying other servers when one fails. Failure and TimedOut
  // mean that the cluster as a whole has failed, and leave the request intact. RequestFailed blames nobody.
  QxClusterResult ProcessRequest(CQxTliBuffer& packet) QX_EXCLUDES(lock_);

  // Traces the statistics of the cluster and of its servers.
  void PrintStats() const QX_EXCLUDES(lock_);

 private:
  // A server's part of the requests. It starts with the same capacity as the others, and the slower it is,
  // the more each request takes of that.
  struct Share {
    double capacity = 0;
    double decrement = 0;
  };

  // QxCluster.cpp
  bool Revive(CQxServerHandle& server) QX_EXCLUDES(lock_);
  bool Move(CQxServerHandle& server, QxServerState from, QxServerState to) QX_EXCLUDES(lock_);
  qx::TraceFields TraceFields() const;

  // QxClusterRequest.cpp
  CQxServerHandle* PickServer() QX_EXCLUDES(lock_);
  CQxServerHandle* GetServer() QX_REQUIRES(lock_);
  bool FindBestShare(std::size_t& best) const QX_REQUIRES(lock_);
  void RecalibrateDistribution() QX_REQUIRES(lock_);
  void RecordSuccess(CQxServerHandle& server, std::int64_t start) QX_EXCLUDES(lock_);
  void UpdateStatistics(std::int64_t now, std::int64_t responseTicks) QX_REQUIRES(lock_);
  bool SurviveFailure(CQxServerHandle& server, QxClusterResult result) QX_EXCLUDES(lock_);
  void DeleteIdleConnections() QX_EXCLUDES(lock_);
  bool HasExpired(std::int64_t start) const;

  // Constant once the servers have been added.
  const std::uint32_t id_;
  std::int32_t capacity_ = 0;
  std::int32_t thresholdPercent_ = 0;
  std::int64_t sumOfTimeouts_ = 0;
  std::vector<std::unique_ptr<CQxServerHandle>> servers_;

  std::atomic<QxClusterState> state_ = QxClusterState::Init;  // written under the set's lock

  mutable qx::Mutex lock_;  // also guards every change of a server's state
  std::int32_t minActive_ QX_GUARDED_BY(lock_) = 0;
  std::vector<Share> shares_ QX_GUARDED_BY(lock_);  // one for each server
  qx::Throughput throughput_ QX_GUARDED_BY(lock_);
};
