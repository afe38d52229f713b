// A shutdown does not reliably wake a select in another thread, so every wait here is made in short slices,
// with a look at the interruption flag between them.
#include <cstddef>

#include "platform/SocketDetail.h"

namespace qx::platform {
namespace {

using native::ToLength;
using native::ToNative;

constexpr std::chrono::milliseconds kWaitSlice{100};

bool SetNonBlocking(SocketHandle socket, bool on) {
  u_long mode = on;
  return ioctlsocket(ToNative(socket), FIONBIO, &mode) == 0;
}

fd_set* AsSet(SocketList& list) {
  static_assert(offsetof(SocketList, handles) == offsetof(fd_set, fd_array));
  return list.count == 0 ? nullptr : reinterpret_cast<fd_set*>(&list);
}

}  // namespace

bool Socket::Connect(const Endpoint& peer) {
  SocketAddress address(peer);
  if (!Usable() || !SetNonBlocking(handle_, true)) return false;
  kernel_.nonBlocking = true;
  if (connect(ToNative(handle_), address.Raw(), address.length) != 0 && !native::WouldBlock()) return false;
  if (!AwaitConnection()) return false;
  if (!owned_) RestoreBlocking();
  return true;
}

bool Socket::Bind(const Endpoint& local) {
  SocketAddress address(local);
  return bind(ToNative(handle_), address.Raw(), address.length) == 0;
}

bool Socket::SetDontLinger(bool on) { return SetOption(handle_, SOL_SOCKET, SO_DONTLINGER, BOOL{on}); }

IoResult Socket::Receive(MutableByteSpan buffer, Timeout timeout) {
  const Deadline deadline(timeout);
  for (;;) {
    if (const IoStatus status = WaitReadable(deadline.Remaining()); status != IoStatus::Ok) return {status};
    const int count =
        recv(ToNative(handle_), reinterpret_cast<char*>(buffer.data()), ToLength(buffer.size()), 0);
    if (count >= 0 || !native::WouldBlock()) return Received(count);
  }
}

IoStatus Socket::Wait(Readiness wanted, Timeout timeout) {
  const bool reading = wanted == Readiness::Readable;
  // The set that reports a failed connect also reports urgent data, which must not end any other wait.
  const bool connecting = wanted == Readiness::ConnectEnded;
  const Deadline deadline(timeout);
  while (Usable()) {
    fd_set socket{.fd_count = 1, .fd_array = {ToNative(handle_)}};
    fd_set failedConnect = socket;
    timeval slice = ToTimeval(deadline.Slice(kWaitSlice));
    const int ready = reading ? select(0, &socket, nullptr, nullptr, &slice)
                              : select(0, nullptr, &socket, connecting ? &failedConnect : nullptr, &slice);
    if (ready < 0 || !Usable()) break;
    if (ready > 0) return IoStatus::Ok;
    if (deadline.Passed()) return IoStatus::TimedOut;
  }
  return IoStatus::Failed;
}

std::ptrdiff_t Socket::SendSome(ByteSpan bytes) {
  // A blocking send could be neither interrupted nor timed.
  if (owned_ && !kernel_.nonBlocking) kernel_.nonBlocking = SetNonBlocking(handle_, true);
  return send(ToNative(handle_), reinterpret_cast<const char*>(bytes.data()), ToLength(bytes.size()), 0);
}

void Socket::RestoreBlocking() {
  if (kernel_.nonBlocking) kernel_.nonBlocking = !SetNonBlocking(handle_, false);
}

int WaitForSockets(SocketList& readable, SocketList& writable, Timeout timeout) {
  timeval limit = ToTimeval(timeout.value_or(std::chrono::milliseconds(0)));
  const int ready = select(0, AsSet(readable), AsSet(writable), nullptr, timeout ? &limit : nullptr);
  if (ready == 0) readable.count = writable.count = 0;
  return ready;
}

int LastSocketError() { return WSAGetLastError(); }

bool StartSockets(SocketsVersion version) {
  WSADATA unused;
  return WSAStartup(MAKEWORD(version.majorNumber, version.minorNumber), &unused) == 0;
}

void StopSockets() { WSACleanup(); }

}  // namespace qx::platform
