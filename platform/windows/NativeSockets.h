// WinSock's declarations, and the spellings in which they differ from those of other systems.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "platform/Socket.h"

namespace qx::platform::native {

inline constexpr int kShutDownBoth = SD_BOTH;
inline constexpr int kSendFlags = 0;
inline constexpr int kErrorNoSocket = WSAENOTSOCK;
inline constexpr int kErrorInvalidArgument = WSAEINVAL;
inline constexpr int kErrorAborted = WSAECONNABORTED;
inline constexpr int kErrorTimedOut = WSAETIMEDOUT;

// Only the low 32 bits of a Windows handle are significant.
inline SOCKET ToNative(SocketHandle socket) { return socket == kNoSocket ? INVALID_SOCKET : socket; }
inline int ToLength(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

inline SocketHandle OpenSocket(int type, int protocol) {
  return static_cast<SocketHandle>(
      WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}
inline SocketHandle AcceptSocket(SocketHandle listener) {
  const SOCKET socket = accept(ToNative(listener), nullptr, nullptr);
  if (socket != INVALID_SOCKET) {
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  }
  return static_cast<SocketHandle>(socket);
}
inline bool CloseSocket(SocketHandle socket) { return closesocket(ToNative(socket)) == 0; }

inline void SetError(int error) { WSASetLastError(error); }
inline bool CutShort() { return false; }
inline bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
inline bool WasReset() { return WSAGetLastError() == WSAECONNRESET; }

}  // namespace qx::platform::native
