#include "QxAgentTliSocketProvider.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "platform/Socket.h"
#include "tli/QxTliFrame.h"

namespace {

namespace platform = qx::platform;
using platform::Socket;

static_assert(QX_TLI_NO_SOCKET == platform::kNoSocket);

constexpr int kSuccess = 0;
constexpr int kFailure = -1;
constexpr int kBacklog = 100;
constexpr std::size_t kAddressFieldSize = 16;

int FailWithSocketError(int& error) {
  error = platform::LastSocketError();
  return kFailure;
}

// For what no socket call has seen, and so has no code of the system's yet.
int FailWithBadArgument(int& error) {
  error = platform::InvalidArgumentError();
  return kFailure;
}

// The socket, for the caller to close; `handle` is left without one.
Socket Take(unsigned int& handle) { return Socket(std::exchange(handle, QX_TLI_NO_SOCKET)); }

// Replaces the socket in `handle`. A new socket that cannot be bound stays there too.
int OpenAndBind(unsigned int& handle, Socket::Kind kind, unsigned short port, int& error) {
  Socket socket = Take(handle);
  const bool bound = socket.Open(kind) && socket.Bind({platform::kAnyAddress, port});
  const int result = bound ? kSuccess : FailWithSocketError(error);
  handle = socket.Release();
  return result;
}

void StoreDottedText(platform::Ipv4Address address, char* field) {
  field[0] = '\0';
  qx::NoThrow([&] {
    const std::string text = platform::ToDottedText(address);
    qx::CopyCut({field, std::min(text.size() + 1, kAddressFieldSize)}, text);
  });
}

std::uint16_t ToNetworkOrder(std::uint16_t port) {
  std::uint16_t ordered = 0;
  qx::ByteWriter(qx::AsMutableBytes(&ordered, sizeof ordered)).WriteU16(port);
  return ordered;
}

}  // namespace

// ---- One connection ----

CQxAgentTliClientSocketProvider::CQxAgentTliClientSocketProvider(unsigned int socket) { Init(socket); }

CQxAgentTliClientSocketProvider& CQxAgentTliClientSocketProvider::operator=(
    const CQxAgentTliClientSocketProvider& other) = default;

CQxAgentTliClientSocketProvider::~CQxAgentTliClientSocketProvider() { CloseConnection(); }

int CQxAgentTliClientSocketProvider::Init(unsigned int socket) {
  if (socket == QX_TLI_NO_SOCKET) return kFailure;
  socket_ = socket;
  ForgetPeer();
  const auto peer = Socket::Borrow(socket_).PeerEndpoint();
  if (!peer) return kFailure;
  peerPort_ = ToNetworkOrder(peer->port);
  StoreDottedText(peer->address, peerAddress_);
  return kSuccess;
}

void CQxAgentTliClientSocketProvider::CloseConnection() {
  Take(socket_).Abort();
  ForgetPeer();
}

void CQxAgentTliClientSocketProvider::ForgetPeer() {
  peerPort_ = 0;
  qx::CopyCut(peerAddress_, {});
}

unsigned int CQxAgentTliClientSocketProvider::GetHandle() const { return socket_; }

int CQxAgentTliClientSocketProvider::SendMsg(unsigned char* data, int length) {
  Socket socket = Socket::Borrow(socket_);
  return QxTli_SendFrame(socket, data, length);
}

int CQxAgentTliClientSocketProvider::ReceiveMsg(unsigned char* buffer, int size, int timeoutSeconds) {
  Socket socket = Socket::Borrow(socket_);
  return QxTli_ReceiveFrameRaw(socket, buffer, size, timeoutSeconds);
}

int CQxAgentTliClientSocketProvider::ReceiveBuffer(CQxTliBuffer& buffer, int timeoutSeconds) {
  Socket socket = Socket::Borrow(socket_);
  return QxTli_ReceiveFrame(socket, buffer, timeoutSeconds);
}

unsigned char* CQxAgentTliClientSocketProvider::Allocate_TLI_Buffer(int size) {
  return QxTli_AllocateBuffer(size);
}

int CQxAgentTliClientSocketProvider::Free_TLI_Buffer(unsigned char* buffer) {
  return QxTli_FreeBuffer(buffer);
}

// ---- Listening ----

CQxAgentTliServerSocketProvider::CQxAgentTliServerSocketProvider() = default;

CQxAgentTliServerSocketProvider& CQxAgentTliServerSocketProvider::operator=(
    const CQxAgentTliServerSocketProvider& other) = default;

CQxAgentTliServerSocketProvider::~CQxAgentTliServerSocketProvider() { CloseConnection(); }

int CQxAgentTliServerSocketProvider::Init(int& error, unsigned short port) {
  error = 0;
  return OpenAndBind(socket_, Socket::Kind::Stream, port, error);
}

int CQxAgentTliServerSocketProvider::Listen(int& error) {
  return Socket::Borrow(socket_).Listen(kBacklog) ? kSuccess : FailWithSocketError(error);
}

int CQxAgentTliServerSocketProvider::Accept(unsigned int& socket, int& error) {
  error = 0;
  socket = Socket::Borrow(socket_).Accept();
  return socket != QX_TLI_NO_SOCKET ? kSuccess : FailWithSocketError(error);
}

void CQxAgentTliServerSocketProvider::CloseConnection() { Take(socket_).Close(); }

unsigned int CQxAgentTliServerSocketProvider::GetHandle() const { return socket_; }

// ---- Datagrams ----

CQxAgentTliServerUDPSocketProvider::CQxAgentTliServerUDPSocketProvider() = default;

CQxAgentTliServerUDPSocketProvider& CQxAgentTliServerUDPSocketProvider::operator=(
    const CQxAgentTliServerUDPSocketProvider& other) = default;

CQxAgentTliServerUDPSocketProvider::~CQxAgentTliServerUDPSocketProvider() {
  Socket socket = Take(socket_);
  if (socket.IsOpen()) socket.ShutDown();
}

int CQxAgentTliServerUDPSocketProvider::Init(int& error, unsigned short port) {
  return OpenAndBind(socket_, Socket::Kind::Datagram, port, error);
}

int CQxAgentTliServerUDPSocketProvider::ReceiveMsg(int& error, void* buffer, int size, char* address,
                                                   unsigned short& port) {
  if (!buffer || size < 0 || !address) return FailWithBadArgument(error);
  Socket socket = Socket::Borrow(socket_);
  // The program may have made the socket non-blocking. If the wait fails, so will the receive.
  socket.WaitReadable(platform::kNoTimeout);
  platform::Endpoint sender;
  const platform::IoResult result = socket.ReceiveFrom(qx::AsMutableBytes(buffer, size), sender);
  if (result.status != platform::IoStatus::Ok || result.size == 0) return FailWithSocketError(error);
  StoreDottedText(sender.address, address);
  port = sender.port;
  return static_cast<int>(result.size);
}

int CQxAgentTliServerUDPSocketProvider::SendTo(int& error, void* data, int length, unsigned short port,
                                               const char* address) {
  const auto peer = address ? platform::ParseDottedAddress(address) : std::nullopt;
  if (!peer || length < 0 || (length > 0 && !data)) return FailWithBadArgument(error);
  const bool sent = Socket::Borrow(socket_).SendTo(qx::AsBytes(data, length), {*peer, port});
  return sent ? length : FailWithSocketError(error);
}

unsigned int CQxAgentTliServerUDPSocketProvider::GetHandle() const { return socket_; }
