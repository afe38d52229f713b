#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QxAgentAPI.h"
#include "QxAgentTliCryptoProvider.h"
#include "base/Bytes.h"
#include "platform/Socket.h"

namespace qx::bench {

// The least that any client has to do for a request, and so the limit that the library is measured against.
// It has no time-outs, no failover and no statistics, builds its request only once and does not read the
// reply.
class BareClient {
 public:
  // Opens all its connections to the first server of `init`, or throws.
  BareClient(const QxInitDef& init, const char* clientAddress, const QxResourceContext& resource);

  // Needs a free connection: no more threads may call it than there are connections.
  bool IsProtected();

 private:
  struct Connection {
    platform::Socket socket;
    CQxAgentTliCryptoProvider cipher;
  };

  std::size_t Borrow();
  void Return(std::size_t number);
  bool Exchange(Connection& connection);

  Bytes request_;
  std::vector<Connection> connections_;
  std::mutex mutex_;
  std::uint64_t busy_ = 0;  // a bit for each connection; guarded by mutex_
};

}  // namespace qx::bench
