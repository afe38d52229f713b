#include <algorithm>
#include <chrono>
#include <limits>

#include "base/Text.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "tli/QxRadius.h"

namespace {

namespace platform = qx::platform;
using std::chrono::milliseconds;

constexpr std::size_t kLongestDatagram = std::numeric_limits<std::uint16_t>::max();

std::optional<platform::Ipv4Address> AddressOf(const char* host) {
  if (!host) return std::nullopt;
  const char first = qx::ToLower(*host);
  return first >= 'a' && first <= 'z' ? platform::ResolveHost(host) : platform::ParseDottedAddress(host);
}

// Steady where the system has a counter.
milliseconds Now() {
  const auto ticks = platform::ReadCounter();
  const auto frequency = platform::CounterFrequency();
  if (!ticks || !frequency) return platform::WallClock();
  const std::chrono::duration<double> seconds(static_cast<double>(*ticks) / static_cast<double>(*frequency));
  return std::chrono::duration_cast<milliseconds>(seconds);
}

// Datagrams from other hosts neither reach the packet nor prolong the wait.
QxRadiusResult ReceiveReply(platform::Socket& socket, platform::Ipv4Address server, milliseconds limit,
                            QxRadiusPacket packet) {
  qx::Bytes datagram(kLongestDatagram);
  const milliseconds deadline = Now() + limit;
  do {
    const platform::IoStatus waited = socket.WaitReadable(limit);
    if (waited == platform::IoStatus::TimedOut) break;
    if (waited != platform::IoStatus::Ok) return QxRadiusResult::ReceiveFailed;

    platform::Endpoint sender;
    const platform::IoResult received = socket.ReceiveFrom(datagram, sender);
    if (received.status != platform::IoStatus::Ok) return QxRadiusResult::ReceiveFailed;
    if (sender.address == server) {
      std::copy_n(datagram.begin(), std::min(received.size, packet.size()), packet.begin());
      return QxRadiusResult::Success;
    }
    limit = deadline - Now();
  } while (limit.count() > 0);
  return QxRadiusResult::NoReply;
}

}  // namespace

QxRadiusResult QxRadius_Exchange(QxRadiusPacket packet, const char* host, std::uint16_t port,
                                 int timeoutSeconds) {
  platform::Socket socket;
  if (!socket.Open(platform::Socket::Kind::Datagram) || !socket.Bind({})) return QxRadiusResult::NoSocket;
  if (!socket.LocalEndpoint()) return QxRadiusResult::NoLocalAddress;
  const auto server = AddressOf(host);
  if (!server) return QxRadiusResult::UnknownHost;

  const std::size_t length = QxRadius_GetLength(packet);
  if (length > packet.size() || !socket.SendTo(packet.first(length), {*server, port})) {
    return QxRadiusResult::SendFailed;
  }
  return ReceiveReply(socket, *server, std::chrono::seconds(std::max(timeoutSeconds, 0)), packet);
}
