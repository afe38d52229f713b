#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "QxAgentAPI.h"
#include "base/Mutex.h"
#include "base/Secret.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class CQxCluster;
class CQxConfigFileManager;
enum class QxClusterState;

// A handle's clusters in order of priority, and the choice of the one that requests go to.
//
// Ownership.  The handle and its service thread share the set; whoever lets go last frees the clusters. The
//   settings and the list of clusters are fixed before a second thread sees the set, and need no lock.
// Lock order.  The set's lock, then a cluster's, then a server's. The first two are held while a cluster is
//   enabled, which resolves names and reads the secret's file, so they can be held for any length of time.
//   A server's lock is only ever held for bookkeeping. Stopping therefore takes server locks alone, until it
//   knows that the service thread has finished.
class CQxClusterSet {
 public:
  static constexpr int kNoCluster = -1;

  // `settings` has its host name trimmed and its secret masked; it is copied with its servers. With a
  // `configFileManager`, which lives as long as the process, the secret is in that manager's file instead.
  CQxClusterSet(const QxInitDef& settings, CQxConfigFileManager* configFileManager);
  CQxClusterSet(const CQxClusterSet&) = delete;
  CQxClusterSet& operator=(const CQxClusterSet&) = delete;
  ~CQxClusterSet();

  const QxInitDef& InitDef() const { return initDef_; }
  bool IsInitialized() const { return initialized_; }
  int ClusterCount() const { return static_cast<int>(clusters_.size()); }
  CQxCluster& Cluster(int index) const { return *clusters_[index]; }
  int GetCurrentCluster() const { return currentCluster_; }

  // The largest request that every cluster takes: 32784 or more.
  std::int32_t GetAllowedBufferSize() const;

  // Forms the clusters and enables the first that answers. False when none can ever be used.
  [[nodiscard]] bool InitClusters() QX_EXCLUDES(lock_);
  // Opens the set for requests and starts its service thread.
  [[nodiscard]] static bool Start(const std::shared_ptr<CQxClusterSet>& set);
  // Refuses further requests, ends the service thread and closes the connections, within about five seconds.
  // What a stuck thread still uses is left to it.
  void Stop() QX_EXCLUDES(lock_);

  // For the request engine: the current cluster, else the first active one, else the first that can be
  // enabled, else kNoCluster.
  int ChooseCluster() QX_EXCLUDES(lock_);
  // For the request engine: takes a cluster that failed a request out of use.
  void Deactivate(int index) QX_EXCLUDES(lock_);

  // For the service thread.
  void PrintStats() const;
  void RunHealthPass() QX_EXCLUDES(lock_);

 private:
  friend void ConnectionService(CQxClusterSet& set);

  void EnableFirstCluster(QxClusterState whenRefused) QX_REQUIRES(lock_);
  bool EnableCluster(int index, QxClusterState whenRefused) QX_REQUIRES(lock_);
  void SetCurrentCluster(int index) QX_REQUIRES(lock_);
  int ResetCurrentCluster() QX_REQUIRES(lock_);
  void LogClusterSwitch() const QX_REQUIRES(lock_);

  bool TendCluster(int index, bool behindActive) QX_EXCLUDES(lock_);
  bool EndServiceThread();

  qx::Wiped<QxInitDef> initDef_;
  std::vector<QxServerDef> servers_;  // what initDef_ points to
  CQxConfigFileManager* const configFileManager_;
  std::vector<std::unique_ptr<CQxCluster>> clusters_;
  std::atomic<bool> initialized_ = false;

  qx::Mutex lock_;  // guards the choice of cluster and every change of a cluster's state
  std::atomic<int> currentCluster_ = kNoCluster;  // written under lock_
  int previousCluster_ QX_GUARDED_BY(lock_) = kNoCluster;

  qx::platform::Thread serviceThread_;
  qx::platform::Event wakeEvent_;
  qx::platform::Event doneEvent_;  // set once the service thread has given up its last lock
};
