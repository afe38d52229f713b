// IPv4 sockets. No call raises a signal, is cut short or stretched by one, or leaks a socket into a child.
// Time limits here are real time, kept by the kernel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/Bytes.h"
#include "platform/Network.h"

namespace qx::platform {

using SocketHandle = std::uint32_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};

// How long to wait; 0 only looks.
using Timeout = std::optional<std::chrono::milliseconds>;
inline constexpr Timeout kNoTimeout = std::nullopt;

enum class IoStatus {
  Ok,
  Closed,    // the peer ended the stream
  TimedOut,  // nothing happened within the limit
  Reset,     // the peer reset the connection
  Failed,    // any other error, an interruption included; LastSocketError() tells which
};

struct IoResult {
  IoStatus status;
  std::size_t size = 0;  // of what was received
};

// A socket is opened, used and closed by its one owner, although one thread may send while another receives.
// Other threads may only interrupt it, and the owner must keep that apart from Open and Close, usually by a
// lock: the system hands a closed socket's number out again.
class Socket {
 public:
  enum class Kind { Stream, Datagram };

  Socket() = default;
  // Takes ownership.
  explicit Socket(SocketHandle handle) : handle_(handle) {}
  // Works on a socket that stays its owner's: only an explicit Close or Abort closes it.
  static Socket Borrow(SocketHandle handle) { return {handle, false}; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  // Closes the socket held before, and forgets its interruption.
  [[nodiscard]] bool Open(Kind kind);
  // Both do nothing without a socket. Abort resets the connection instead of ending it in order.
  bool Close();
  void Abort();
  // Hands the socket over to the caller.
  [[nodiscard]] SocketHandle Release();

  bool IsOpen() const { return handle_ != kNoSocket; }
  SocketHandle Handle() const { return handle_; }

  // Makes every connect, wait, send and receive on the socket fail, those under way included. Never blocks.
  void Interrupt();

  // Gives up after 21 seconds.
  [[nodiscard]] bool Connect(const Endpoint& peer);
  [[nodiscard]] bool Bind(const Endpoint& local);
  [[nodiscard]] bool Listen(int backlog);
  // A new socket for the caller to own, or kNoSocket.
  [[nodiscard]] SocketHandle Accept();

  bool SetNoDelay(bool on);
  bool SetDontLinger(bool on);
  bool ShutDown();
  std::optional<Endpoint> LocalEndpoint() const;
  std::optional<Endpoint> PeerEndpoint() const;

  IoStatus WaitReadable(Timeout timeout);
  // Takes what has arrived, at least one byte. On Linux an owned socket that is asked with the same time-out
  // as last time makes a single system call.
  IoResult Receive(MutableByteSpan buffer, Timeout timeout);
  // Sends all of `bytes`. TimedOut when the peer took nothing for the length of `stall`.
  IoStatus Send(ByteSpan bytes, Timeout stall);

  // One datagram each. ReceiveFrom blocks until there is one. A datagram longer than the buffer is cut on
  // Linux, and is a failure on Windows.
  [[nodiscard]] bool SendTo(ByteSpan bytes, const Endpoint& peer);
  IoResult ReceiveFrom(MutableByteSpan buffer, Endpoint& sender);

 private:
  Socket(SocketHandle handle, bool owned) : handle_(handle), owned_(owned) {}

  enum class Readiness { Readable, Writable, ConnectEnded };
  IoStatus Wait(Readiness wanted, Timeout timeout);
  bool AwaitConnection();
  std::ptrdiff_t SendSome(ByteSpan bytes);
  void RestoreBlocking();

  // False, with the reason as the last error, without a socket or after an interruption.
  bool Usable() const;
  IoStatus Failure() const;
  IoResult Received(std::ptrdiff_t count) const;

  SocketHandle handle_ = kNoSocket;
  bool owned_ = true;
  std::atomic<bool> interrupted_ = false;
  // What the kernel was last told about an owned socket, so that it is told only once.
  struct {
    Timeout receiveTimeout = kNoTimeout;  // Linux; belongs to the receiving thread
    bool nonBlocking = false;             // Windows; belongs to the sending thread
  } kernel_;
};

// Sockets to wait on, laid out as WinSock's select expects them.
struct SocketList {
  static constexpr std::uint32_t kCapacity = 32768;

  std::uint32_t count = 0;
  std::uintptr_t handles[kCapacity];
};

// Waits until a socket of `readable` can be read or one of `writable` written, and leaves only the ready ones
// in the lists. Returns their number, 0 when the time ran out, or -1. At least one list must hold a socket.
int WaitForSockets(SocketList& readable, SocketList& writable, Timeout timeout);

// The system's code for the calling thread's last failed socket call.
int LastSocketError();
// The code that such a call has for an invalid argument.
int InvalidArgumentError();

}  // namespace qx::platform
