// Small helpers around sockets, for a program that waits on many of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "QxAgentTliHandleSet.h"
#include "base/Bytes.h"
#include "platform/Socket.h"

// Waits until a socket of the set is ready, and leaves only the ready ones in it. Returns their number, 0
// when the time ran out, or -1. With an empty set it sleeps the time-out's whole seconds, and not at all
// without one.
int QxTli_WaitForHandles(CQxAgentTliHandleSet& set, qx::platform::Timeout timeout);
int QxTli_GetMaxWaitHandles();

bool QxTli_StartupSockets();
bool QxTli_CleanupSockets();

namespace qx {
inline constexpr std::size_t kHostNameFieldSize = 64;
}

// Returns 0, or -1 with `error` set.
int QxTli_GetHostName(int& error, std::span<char, qx::kHostNameFieldSize> name);

// A pair of datagram sockets on the loopback interface: what one thread sends wakes another that waits for
// the receiver. Open and Close must not overlap any other call.
class QxTliLoopbackSignal {
 public:
  // True at once when the pair is open already. After false it is closed.
  bool Open();
  // True when every socket that was open closed without an error.
  bool Close();

  bool Send(qx::ByteSpan data);
  // Blocks until a datagram comes. `received`, if given, gets its length or -1. With `terminate` the last
  // byte of the buffer is kept back, and a NUL follows the datagram.
  bool Receive(qx::MutableByteSpan buffer, int* received, bool terminate);

  qx::platform::SocketHandle ReceiverHandle() const { return receiver_.Handle(); }

 private:
  qx::platform::Socket receiver_;
  qx::platform::Socket sender_;
  std::uint16_t port_ = 0;
};
