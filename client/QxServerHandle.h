#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Mutex.h"
#include "base/Secret.h"
#include "client/QxRequestStatistics.h"
#include "client/QxServerConnection.h"
#include "client/QxServerWaitQueue.h"
#include "config/StoredSecret.h"
#include "logging/Trace.h"
#include "platform/Network.h"
#include "tli/QxClusterResult.h"

class CQxConfigFileManager;

enum class QxServerState {
  Init = 0,
  Inactive = 1,  // failed lately; the health pass tries it again
  Active = 2,    // takes requests
  Disabled = 3,  // its cluster is not enabled
  Inter = 4,     // one thread is deciding between Active and Inactive
  Failed = 5,    // final
};

namespace qx {

const char* NameOf(QxServerState state);

// What a server is set up with. All but the provider is copied.
struct ServerSettings {
  std::string_view host;
  std::int32_t port = 0;
  std::string_view agentHostName;
  // One of these two: a whole field under ToggleSecretMask, or the manager of the file that holds the secret.
  std::span<const char> maskedSecret;
  CQxConfigFileManager* secretProvider = nullptr;
  std::int32_t maxConnections = 0;
  std::int32_t minConnections = 0;
  std::int32_t step = 0;
  std::int32_t timeoutSeconds = 0;  // 0: no limit for a reply, and no wait for a connection
  std::uint32_t handshakeValue = 0;
};

}  // namespace qx

// One policy server: its state, its statistics, and a pool of connections, each lent to one thread at a time.
// After Init any thread may call anything. The handle is destroyed only when nobody uses it.
//
// Its lock comes last in the lock order, and is held for bookkeeping only: never while resolving, connecting,
// sending, receiving or waiting. Traces are written after it has been given up.
//
// A lent connection is closed only when its borrower gives it back. Whoever wants it gone before then
// interrupts it.
//
// Nobody sleeps in the queue while a connection is free, and every slot that closes invites a waiter to fill
// it. A waiter who leaves without doing so passes the invitation on.
class CQxServerHandle {
 public:
  // The size of request that every server takes.
  static constexpr std::int32_t kMinBufferLimit = CQxTliBuffer::kMinimumBlockSize;

  CQxServerHandle();
  CQxServerHandle(const CQxServerHandle&) = delete;
  CQxServerHandle& operator=(const CQxServerHandle&) = delete;
  ~CQxServerHandle();

  // Failure for a setting that is missing or out of range, and when memory runs out.
  QxClusterResult Init(const qx::ServerSettings& settings);

  std::uint32_t GetId() const { return id_; }
  const char* GetHostName() const { return host_.c_str(); }
  std::int32_t GetMinConnections() const { return minConnections_; }
  QxServerState GetState() const { return state_; }
  std::int32_t GetOpenConnectionCount() const { return open_; }
  std::int32_t GetBufferLimit() const { return bufferLimit_; }

  // Changes the state only when it is `from`, and returns the state found. Needs the cluster's lock.
  QxServerState StateTransition(QxServerState from, QxServerState to) QX_EXCLUDES(lock_);

  QxServerStatisticsSnapshot GetStatistics() const QX_EXCLUDES(lock_);
  // Appends lines to `text`, or traces when that is null.
  void PrintStats(std::string* text) const QX_EXCLUDES(lock_);

  // ---- Requests

  // Replaces the request in `packet` by its reply, moving on to other connections when one breaks. After
  // Failure and TimedOut the request is intact, for another server; after RequestFailed the packet is empty.
  QxClusterResult SendRequest(CQxTliBuffer& packet) QX_EXCLUDES(lock_);

  // Looks after one timed-out connection at most. Success when its late reply has come, or when there is no
  // such connection but a free one; ConnectFailed when it was given up; otherwise NoUsableConnection.
  QxClusterResult RetryTimedoutConnections() QX_EXCLUDES(lock_);
  // Closes the connections that a firewall may have forgotten, and with `force` all that timed out.
  bool DeleteIdleConnections(bool force) QX_EXCLUDES(lock_);

  // ---- Opening connections. A full pool counts as Success; Refused is about the secret or the handshake.

  // Resolves the host, if that is still to do, and creates connections. Does not throw.
  QxClusterResult InitConnections(std::int32_t count) QX_EXCLUDES(lock_);
  // Both throw std::bad_alloc. The first gives Success, Failure or Refused; the second tells more.
  QxClusterResult CreateConnections(std::int32_t count) QX_EXCLUDES(lock_);
  QxClusterResult CreateConnection() QX_EXCLUDES(lock_);

  // ---- The pool

  // The lowest-numbered free connection. Without one, and with `wait`, creates some and queues for up to the
  // request time-out. Null when none could be had; throws std::bad_alloc.
  CQxServerConnection* AcquireConnection(bool wait) QX_EXCLUDES(lock_);
  // The borrower gives a connection back, for further use or to be closed.
  void ReturnConnection(CQxServerConnection& connection) QX_EXCLUDES(lock_);
  void ReleaseConnectionLocked(CQxServerConnection& connection) QX_EXCLUDES(lock_);
  // Closes what is not lent, interrupts what is, and sends the waiters away.
  void ReleaseAllConnections() QX_EXCLUDES(lock_);
  // For shutdown: interrupts and sends away in the same way, and no connection is ever opened again.
  void Interrupt() QX_EXCLUDES(lock_);

 private:
  using Outcome = CQxServerConnection::Outcome;
  using SecretField = qx::SecretField<qx::kSharedSecretSize>;

  // QxServerHandle.cpp
  [[nodiscard]] bool UpdateStatistics(std::int64_t now, std::int64_t responseTicks) QX_REQUIRES(lock_);
  qx::TraceFields TraceFields() const;
  void Trace(const char* function, const char* message,
             qx::SourcePosition where = qx::SourcePosition::Here()) const QX_EXCLUDES(lock_);

  // QxServerExchange.cpp
  QxClusterResult ExchangeOnAnyConnection(CQxTliBuffer& packet) QX_EXCLUDES(lock_);
  Outcome Exchange(CQxServerConnection& connection, CQxTliBuffer& packet) const;
  Outcome Settle(CQxServerConnection& connection, Outcome outcome) QX_EXCLUDES(lock_);
  CQxServerConnection* BorrowTimedOut() QX_REQUIRES(lock_);
  QxClusterResult Resurrect(CQxServerConnection& connection) QX_EXCLUDES(lock_);
  bool IsIdle(const CQxServerConnection& connection, bool force) const QX_REQUIRES(lock_);

  // QxServerConnect.cpp
  bool Resolve() QX_EXCLUDES(lock_);
  std::optional<qx::platform::Endpoint> Address() const QX_EXCLUDES(lock_);
  QxClusterResult Establish(CQxServerConnection& connection) QX_EXCLUDES(lock_);
  bool ReadSecret(SecretField& secret, std::int64_t& time, bool& outOfMemory) const;
  Outcome AskBufferLimit(CQxServerConnection& connection) QX_EXCLUDES(lock_);

  // QxServerPool.cpp
  bool IsFull() const { return open_ >= maxConnections_; }
  CQxServerConnection* OpenSlot() QX_EXCLUDES(lock_);
  void SetSlotState(CQxServerConnection& connection, QxConnectionState to) QX_REQUIRES(lock_);
  void AwaitConnection(CQxWaitEntry& entry) QX_EXCLUDES(lock_);
  bool AcceptInvitation(CQxWaitEntry& entry) QX_EXCLUDES(lock_);
  CQxServerConnection* LeaveQueue(CQxWaitEntry& entry) QX_EXCLUDES(lock_);
  void ReturnTimedOut(CQxServerConnection& connection) QX_EXCLUDES(lock_);
  bool ReleaseConnection(CQxServerConnection& connection) QX_REQUIRES(lock_);
  void InterruptBorrowers() QX_REQUIRES(lock_);
  void TraceRelease() const QX_EXCLUDES(lock_);

  // Set by Init, and constant from then on.
  const std::uint32_t id_;
  std::string host_;
  std::int32_t port_ = 0;
  std::string agentHostName_;
  SecretField maskedSecret_;
  CQxConfigFileManager* secretProvider_ = nullptr;
  std::int32_t maxConnections_ = 0;
  std::int32_t minConnections_ = 0;
  std::int32_t step_ = 0;
  std::int32_t timeoutSeconds_ = 0;
  std::uint32_t handshakeValue_ = 0;

  std::atomic<QxServerState> state_ = QxServerState::Init;  // written under the cluster's lock

  // Written under lock_, and also read without it.
  std::atomic<std::int32_t> open_ = 0;  // free, lent or timed out
  std::atomic<std::int32_t> bufferLimit_ = kMinBufferLimit;
  std::atomic<bool> interrupted_ = false;

  mutable qx::Mutex lock_;
  // Grows as connections are needed, since the maximum may be any number that a server cares to send.
  std::vector<std::unique_ptr<CQxServerConnection>> slots_ QX_GUARDED_BY(lock_);
  // The numbers of the free slots, the lowest last. It always has the capacity for all of slots_.
  std::vector<std::size_t> free_ QX_GUARDED_BY(lock_);
  std::int32_t busy_ QX_GUARDED_BY(lock_) = 0;
  CQxServerWaitQueue waitQueue_ QX_GUARDED_BY(lock_);
  QxRequestStatistics statistics_ QX_GUARDED_BY(lock_);
  std::optional<qx::platform::Endpoint> address_ QX_GUARDED_BY(lock_);
};
