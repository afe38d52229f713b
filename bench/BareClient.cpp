#include "bench/BareClient.h"

#include <sys/socket.h>

#include <bit>
#include <stdexcept>

#include "QxAgentTliPacket.h"
#include "agentapi/Attr.h"
#include "tli/HandshakeInitiator.h"

namespace qx::bench {
namespace {

constexpr int kLengthSize = 4;
constexpr std::size_t kLargestFrame = 1024;

// The bytes that the library sends for the same question.
Bytes IsProtectedRequest(std::int32_t version, const char* clientAddress, const QxResourceContext& resource) {
  CQxAgentTliPacket packet;
  const auto add = [&](Attr id, std::string_view text) {
    packet.SetReqAttr(static_cast<std::int32_t>(id), text.data(), static_cast<std::int32_t>(text.size()));
  };
  add(Attr::ClientAddress, clientAddress);
  add(Attr::AgentName, resource.agentName);
  add(Attr::Resource217, resource.attr217);
  add(Attr::Resource201, resource.attr201);
  add(Attr::Resource202, resource.attr202);
  packet.SetHdr(version, QxAgentTliPacketType::IsProtectedEx);
  return {packet.GetBuffer(), packet.GetBuffer() + packet.GetDataLength()};
}

}  // namespace

BareClient::BareClient(const QxInitDef& init, const char* clientAddress, const QxResourceContext& resource)
    : request_(IsProtectedRequest(init.version, clientAddress, resource)),
      connections_(init.servers->maxSocketsPerPort) {
  const platform::Endpoint server{platform::kLoopbackAddress, static_cast<std::uint16_t>(init.servers->port)};
  for (Connection& connection : connections_) {
    std::array<char, kSharedSecretSize> newSecret{};
    std::int64_t newSecretTime = 0;
    if (!connection.socket.Open(platform::Socket::Kind::Stream) || !connection.socket.Connect(server) ||
        QxAgentTli_InitiateHandshake(connection.socket, connection.cipher, init.version, init.hostName,
                                     init.sharedSecret, newSecret,
                                     newSecretTime) != QxClusterResult::Success) {
      throw std::runtime_error("the bare client cannot connect");
    }
    // A bare receive has no time-out, but the handshake has left one in the socket.
    const timeval none{};
    setsockopt(static_cast<int>(connection.socket.Handle()), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  }
}

bool BareClient::IsProtected() {
  const std::size_t number = Borrow();
  const bool isProtected = Exchange(connections_[number]);
  Return(number);
  return isProtected;
}

std::size_t BareClient::Borrow() {
  const std::lock_guard lock(mutex_);
  const int lowestFree = std::countr_one(busy_);
  busy_ |= std::uint64_t{1} << lowestFree;
  return lowestFree;
}

void BareClient::Return(std::size_t number) {
  const std::lock_guard lock(mutex_);
  busy_ &= ~(std::uint64_t{1} << number);
}

bool BareClient::Exchange(Connection& connection) {
  const int socket = static_cast<int>(connection.socket.Handle());
  std::array<std::uint8_t, kLargestFrame> frame;
  int length = static_cast<int>(request_.size());
  connection.cipher.Encrypt(request_.data(), length, &frame[kLengthSize]);
  ByteWriter(frame).WriteU32(length);
  send(socket, frame.data(), kLengthSize + length, MSG_NOSIGNAL);

  std::array<std::uint8_t, kLargestFrame> reply;
  length = static_cast<int>(recv(socket, frame.data(), frame.size(), 0)) - kLengthSize;
  connection.cipher.Decrypt(&frame[kLengthSize], length, reply.data());
  return length > 0 && QxAgentTliReplyType{reply[0]} == QxAgentTliReplyType::Accept;
}

}  // namespace qx::bench
