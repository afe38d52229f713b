#include "tests/support/ChannelService.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Event.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using platform::IoStatus;

// Offsets in the 48 bytes. Each layer's header starts with 1, 1 and the length from there to the end.
constexpr std::size_t kLayers[] = {0, 10, 29};
constexpr std::size_t kLengthInLayer = 2;
constexpr std::size_t kProvider = 25;
constexpr std::size_t kType = 35;
constexpr std::size_t kId = 40;
constexpr std::size_t kTimeout = 44;
constexpr std::size_t kHeaderSize = 48;

std::uint32_t NumberAt(const Bytes& bytes, std::size_t at) {
  return bytes[at] * 0x1000000U + bytes[at + 1] * 0x10000U + bytes[at + 2] * 0x100U + bytes[at + 3];
}

void PutNumber(Bytes& bytes, std::size_t at, std::size_t value) {
  for (std::size_t i = 4; i-- > 0; value /= 0x100) bytes[at + i] = static_cast<std::uint8_t>(value);
}

bool ReadExactly(platform::Socket& socket, MutableByteSpan out) {
  while (!out.empty()) {
    const platform::IoResult result = socket.Receive(out, platform::kNoTimeout);
    if (result.status != IoStatus::Ok) return false;
    out = out.subspan(result.size);
  }
  return true;
}

}  // namespace

ServicePacket ServicePacket::Reply(std::uint8_t replyType, std::string replyPayload) const {
  return {connection, provider, replyType, id, 0, std::move(replyPayload)};
}

Bytes ServicePacket::Encode() const {
  Bytes bytes(kHeaderSize + payload.size());
  for (const std::size_t layer : kLayers) {
    bytes[layer] = bytes[layer + 1] = 1;
    PutNumber(bytes, layer + kLengthInLayer, bytes.size() - layer);
  }
  PutNumber(bytes, kProvider, provider);
  bytes[kType] = type;
  PutNumber(bytes, kId, id);
  PutNumber(bytes, kTimeout, timeout);
  std::ranges::copy(payload, bytes.begin() + kHeaderSize);
  return bytes;
}

struct ChannelService::Connection {
  explicit Connection(platform::SocketHandle handle) : socket(handle) {}

  platform::Socket socket;
  std::mutex sending;  // also keeps the socket from being closed under a sender
  platform::Event dropped;
  std::thread thread;
};

ChannelService::ChannelService() {
  constexpr int kBacklog = 128;
  if (!listener_.Open(platform::Socket::Kind::Stream) || !listener_.Bind({platform::kLoopbackAddress, 0}) ||
      !listener_.Listen(kBacklog)) {
    throw std::runtime_error("the channel service cannot listen");
  }
  port_ = listener_.LocalEndpoint().value().port;
  acceptor_ = std::thread([this] { Accept(); });
}

ChannelService::~ChannelService() {
  stopping_ = true;
  listener_.Interrupt();
  acceptor_.join();
  DropConnections();
  for (const auto& connection : connections_) connection->thread.join();
}

void ChannelService::Accept() {
  while (!stopping_) {
    const platform::SocketHandle accepted = listener_.Accept();
    if (accepted == platform::kNoSocket) continue;
    const std::lock_guard lock(mutex_);
    const int number = static_cast<int>(connections_.size());
    Connection& connection = *connections_.emplace_back(std::make_unique<Connection>(accepted));
    connection.socket.SetNoDelay(true);
    ++open_;
    connection.thread = std::thread([this, &connection, number] { Serve(connection, number); });
  }
}

void ChannelService::Serve(Connection& connection, int number) {
  for (ServicePacket packet{number}; ReadPacket(connection, packet);) {
    if (echoTransactions_ && packet.type == ServicePacket::Transaction) {
      Send(packet.Reply(ServicePacket::Response, packet.payload));
    } else if (echoMessages_ && packet.type == ServicePacket::Message) {
      Send(packet);
    } else {
      const std::lock_guard lock(mutex_);
      received_.push_back(packet);
    }
  }
  const std::lock_guard sending(connection.sending);
  const std::lock_guard lock(mutex_);
  connection.socket.Close();
  --open_;
}

bool ChannelService::ReadPacket(Connection& connection, ServicePacket& packet) {
  packet.header.resize(kHeaderSize);
  if (!ReadExactly(connection.socket, packet.header)) return false;
  if (stalling_) {
    ++stalled_;
    connection.dropped.Wait();
    return false;
  }
  packet.provider = NumberAt(packet.header, kProvider);
  packet.type = packet.header[kType];
  packet.id = NumberAt(packet.header, kId);
  packet.timeout = NumberAt(packet.header, kTimeout);
  packet.payload.resize(NumberAt(packet.header, kLengthInLayer) - kHeaderSize);
  if (!std::equal(packet.header.begin(), packet.header.end(), packet.Encode().begin())) {
    throw std::runtime_error("malformed headers: " + ToHex(packet.header));
  }
  return ReadExactly(connection.socket, AsMutableBytes(packet.payload.data(), packet.payload.size()));
}

ServicePacket ChannelService::Take() {
  ServicePacket oldest;
  const bool taken = Eventually([&] {
    const std::lock_guard lock(mutex_);
    if (received_.empty()) return false;
    oldest = std::move(received_.front());
    received_.pop_front();
    return true;
  });
  if (!taken) throw std::runtime_error("no packet reached the channel service");
  return oldest;
}

void ChannelService::Send(int connection, ByteSpan bytes) {
  // The client's connect can return before the connection has been accepted here.
  if (!Eventually([&] { return connection < AcceptedConnections(); })) {
    throw std::runtime_error("no such connection");
  }
  std::unique_lock lock(mutex_);
  Connection& target = *connections_[connection];
  lock.unlock();
  const std::lock_guard sending(target.sending);
  target.socket.Send(bytes, platform::kNoTimeout);
}

void ChannelService::DropConnections() {
  const std::lock_guard lock(mutex_);
  for (const auto& connection : connections_) {
    connection->socket.Interrupt();
    connection->dropped.Set();
  }
}

int ChannelService::AcceptedConnections() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(connections_.size());
}

}  // namespace qx::test
