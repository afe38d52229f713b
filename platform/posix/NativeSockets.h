// The system's socket declarations, and the spellings in which they differ from WinSock's.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Socket.h"

namespace qx::platform::native {

inline constexpr int kShutDownBoth = SHUT_RDWR;
inline constexpr int kSendFlags = MSG_NOSIGNAL;
inline constexpr int kErrorNoSocket = EBADF;
inline constexpr int kErrorInvalidArgument = EINVAL;
inline constexpr int kErrorAborted = ECONNABORTED;
inline constexpr int kErrorTimedOut = ETIMEDOUT;

inline int ToNative(SocketHandle socket) { return static_cast<int>(socket); }
inline std::size_t ToLength(std::size_t size) { return size; }

inline SocketHandle OpenSocket(int type, int protocol) {
  return socket(AF_INET, type | SOCK_CLOEXEC, protocol);
}
inline SocketHandle AcceptSocket(SocketHandle listener) {
  return accept4(ToNative(listener), nullptr, nullptr, SOCK_CLOEXEC);
}
// The descriptor is gone even when a signal cuts the call short.
inline bool CloseSocket(SocketHandle socket) { return close(ToNative(socket)) == 0 || errno == EINTR; }

inline void SetError(int error) { errno = error; }
inline bool CutShort() { return errno == EINTR; }
inline bool WouldBlock() { return errno == EAGAIN; }
// Only the first call after a reset is told ECONNRESET; a send after that is told EPIPE.
inline bool WasReset() { return errno == ECONNRESET || errno == EPIPE; }

}  // namespace qx::platform::native
