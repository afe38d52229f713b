// The operations that read the same on every system. Those that wait are in the system's SocketIo.cpp.
#include "platform/Socket.h"

#include <utility>

#include "platform/SocketDetail.h"

namespace qx::platform {

using native::ToLength;
using native::ToNative;

Socket::~Socket() {
  if (!owned_ || !IsOpen()) return;
  // Whoever gave up on this socket may still want to know why.
  const int error = LastSocketError();
  Close();
  native::SetError(error);
}

bool Socket::Open(Kind kind) {
  if (owned_) Close();
  handle_ = kind == Kind::Stream ? native::OpenSocket(SOCK_STREAM, IPPROTO_TCP)
                                 : native::OpenSocket(SOCK_DGRAM, IPPROTO_UDP);
  owned_ = true;
  interrupted_ = false;
  kernel_ = {};
  return IsOpen();
}

bool Socket::Close() { return !IsOpen() || native::CloseSocket(std::exchange(handle_, kNoSocket)); }

void Socket::Abort() {
  if (!IsOpen()) return;
  SetOption(handle_, SOL_SOCKET, SO_LINGER, linger{.l_onoff = 1, .l_linger = 0});
  Close();
}

SocketHandle Socket::Release() {
  if (IsOpen()) RestoreBlocking();
  return std::exchange(handle_, kNoSocket);
}

void Socket::Interrupt() {
  interrupted_ = true;
  if (IsOpen()) ShutDown();
}

bool Socket::Listen(int backlog) { return listen(ToNative(handle_), backlog) == 0; }

SocketHandle Socket::Accept() {
  // Nobody can interrupt a borrowed socket, so it may block in accept, which also reports its misuse.
  if (owned_ && WaitReadable(kNoTimeout) != IoStatus::Ok) return kNoSocket;
  for (;;) {
    const SocketHandle accepted = native::AcceptSocket(handle_);
    if (accepted != kNoSocket || !native::CutShort()) return accepted;
  }
}

bool Socket::SetNoDelay(bool on) { return SetOption(handle_, IPPROTO_TCP, TCP_NODELAY, int{on}); }

bool Socket::ShutDown() { return shutdown(ToNative(handle_), native::kShutDownBoth) == 0; }

std::optional<Endpoint> Socket::LocalEndpoint() const {
  SocketAddress address;
  if (getsockname(ToNative(handle_), address.Raw(), &address.length) != 0) return std::nullopt;
  return address.ToEndpoint();
}

std::optional<Endpoint> Socket::PeerEndpoint() const {
  SocketAddress address;
  if (getpeername(ToNative(handle_), address.Raw(), &address.length) != 0) return std::nullopt;
  return address.ToEndpoint();
}

IoStatus Socket::WaitReadable(Timeout timeout) { return Wait(Readiness::Readable, timeout); }

IoStatus Socket::Send(ByteSpan bytes, Timeout stall) {
  while (!bytes.empty()) {
    if (!Usable()) return IoStatus::Failed;
    const std::ptrdiff_t count = SendSome(bytes);
    if (count >= 0) {
      bytes = bytes.subspan(count);
    } else if (native::WouldBlock()) {
      if (const IoStatus status = Wait(Readiness::Writable, stall); status != IoStatus::Ok) return status;
    } else if (!native::CutShort()) {
      return Failure();
    }
  }
  return IoStatus::Ok;
}

bool Socket::SendTo(ByteSpan bytes, const Endpoint& peer) {
  SocketAddress address(peer);
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  while (sendto(ToNative(handle_), data, ToLength(bytes.size()), native::kSendFlags, address.Raw(),
                address.length) < 0) {
    if (!native::CutShort()) return false;
  }
  return true;
}

IoResult Socket::ReceiveFrom(MutableByteSpan buffer, Endpoint& sender) {
  auto* data = reinterpret_cast<char*>(buffer.data());
  SocketAddress address;
  std::ptrdiff_t count = 0;
  do {
    count = recvfrom(ToNative(handle_), data, ToLength(buffer.size()), 0, address.Raw(), &address.length);
  } while (count < 0 && native::CutShort());
  if (count < 0) return {Failure()};
  sender = address.ToEndpoint();
  return {IoStatus::Ok, static_cast<std::size_t>(count)};
}

bool Socket::Usable() const {
  if (IsOpen() && !interrupted_) return true;
  native::SetError(IsOpen() ? native::kErrorAborted : native::kErrorNoSocket);
  return false;
}

IoStatus Socket::Failure() const {
  return Usable() && native::WasReset() ? IoStatus::Reset : IoStatus::Failed;
}

IoResult Socket::Received(std::ptrdiff_t count) const {
  if (count > 0) return {IoStatus::Ok, static_cast<std::size_t>(count)};
  // An interruption looks like the end of the stream, but must not be taken for the peer's doing.
  return {count == 0 && Usable() ? IoStatus::Closed : Failure()};
}

bool Socket::AwaitConnection() {
  const IoStatus status = Wait(Readiness::ConnectEnded, kConnectLimit);
  if (status == IoStatus::TimedOut) native::SetError(native::kErrorTimedOut);
  if (status != IoStatus::Ok) return false;

  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(ToNative(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    return false;
  }
  native::SetError(error);
  return error == 0;
}

int InvalidArgumentError() { return native::kErrorInvalidArgument; }

}  // namespace qx::platform
