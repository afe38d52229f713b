// Sockets block here, so that a reply costs one receive under the socket's own time-out. Interrupt's shutdown
// wakes a connect, a poll and a receive alike.
#include <fcntl.h>
#include <poll.h>

#include <new>

#include "platform/SocketDetail.h"

namespace qx::platform {
namespace {

using native::ToNative;
using namespace std::chrono_literals;

int Poll(std::span<pollfd> sockets, Timeout timeout) {
  constexpr std::chrono::milliseconds kLongestPoll = 24h;
  const Deadline deadline(timeout);
  for (;;) {
    const int ready =
        poll(sockets.data(), sockets.size(), static_cast<int>(deadline.Slice(kLongestPoll).count()));
    if (ready > 0 || (ready < 0 && !native::CutShort())) return ready;
    if (ready == 0 && deadline.Passed()) return 0;
  }
}

bool SetBlocking(SocketHandle socket, bool blocking) {
  return fcntl(ToNative(socket), F_SETFL, blocking ? 0 : O_NONBLOCK) == 0;
}

// Leaves those sockets in `list` whose entry in `polled` reported something.
int KeepReady(SocketList& list, std::span<const pollfd> polled) {
  list.count = 0;
  for (const pollfd& entry : polled) {
    if (entry.revents != 0) list.handles[list.count++] = entry.fd;
  }
  return static_cast<int>(list.count);
}

}  // namespace

bool Socket::Connect(const Endpoint& peer) {
  SocketAddress address(peer);
  if (!Usable() || !SetBlocking(handle_, false)) return false;
  if (connect(ToNative(handle_), address.Raw(), address.length) != 0 && errno != EINPROGRESS) return false;
  return AwaitConnection() && SetBlocking(handle_, true);
}

bool Socket::Bind(const Endpoint& local) {
  // As on Windows, a restarted server must not wait for its old connections to fade. For datagrams the same
  // option would let two sockets share the port.
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(ToNative(handle_), SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
  if (type == SOCK_STREAM) SetOption(handle_, SOL_SOCKET, SO_REUSEADDR, 1);

  SocketAddress address(local);
  return bind(ToNative(handle_), address.Raw(), address.length) == 0;
}

bool Socket::SetDontLinger(bool on) {
  // A new socket does not linger, and there is no time that it could be told to linger for.
  return !on || SetOption(handle_, SOL_SOCKET, SO_LINGER, linger{});
}

IoResult Socket::Receive(MutableByteSpan buffer, Timeout timeout) {
  if (!Usable()) return {IoStatus::Failed};
  const bool kernelWaits = owned_ && timeout != 0ms;
  if (kernelWaits && timeout != kernel_.receiveTimeout) {
    if (!SetOption(handle_, SOL_SOCKET, SO_RCVTIMEO, ToTimeval(timeout.value_or(0ms)))) return {Failure()};
    kernel_.receiveTimeout = timeout;
  }

  const Deadline deadline(timeout);
  for (int flags = kernelWaits ? 0 : MSG_DONTWAIT;; flags = MSG_DONTWAIT) {
    const ssize_t count = recv(ToNative(handle_), buffer.data(), buffer.size(), flags);
    if (count >= 0 || !(native::WouldBlock() || native::CutShort())) return Received(count);
    if (const IoStatus status = WaitReadable(deadline.Remaining()); status != IoStatus::Ok) return {status};
  }
}

IoStatus Socket::Wait(Readiness wanted, Timeout timeout) {
  if (!Usable()) return IoStatus::Failed;
  pollfd entry{.fd = ToNative(handle_),
               .events = wanted == Readiness::Readable ? short{POLLIN} : short{POLLOUT}};
  const int ready = Poll({&entry, 1}, timeout);
  if (ready < 0 || !Usable()) return IoStatus::Failed;
  return ready == 0 ? IoStatus::TimedOut : IoStatus::Ok;
}

std::ptrdiff_t Socket::SendSome(ByteSpan bytes) {
  return send(ToNative(handle_), bytes.data(), bytes.size(), native::kSendFlags | MSG_DONTWAIT);
}

void Socket::RestoreBlocking() {
  if (kernel_.receiveTimeout) SetOption(handle_, SOL_SOCKET, SO_RCVTIMEO, timeval{});
}

int WaitForSockets(SocketList& readable, SocketList& writable, Timeout timeout) try {
  std::vector<pollfd> polled;
  const auto add = [&](const SocketList& list, short events) {
    for (const std::uintptr_t socket : std::span(list.handles, list.count)) {
      polled.push_back({.fd = static_cast<int>(socket), .events = events});
    }
  };
  add(readable, POLLIN);
  add(writable, POLLOUT);

  if (Poll(polled, timeout) < 0) return -1;
  if (std::ranges::any_of(polled,
                          [](const pollfd& entry) { return entry.fd < 0 || entry.revents & POLLNVAL; })) {
    errno = EBADF;
    return -1;
  }
  const std::span results(polled);
  const std::size_t readers = readable.count;
  return KeepReady(readable, results.first(readers)) + KeepReady(writable, results.subspan(readers));
} catch (const std::bad_alloc&) {
  errno = ENOMEM;
  return -1;
}

int LastSocketError() { return errno; }

bool StartSockets(SocketsVersion /*version*/) { return true; }

void StopSockets() {}

}  // namespace qx::platform
