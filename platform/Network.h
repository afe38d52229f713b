// IPv4 addresses, host names, and the start of the socket layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx::platform {

// In host byte order, as are ports.
using Ipv4Address = std::uint32_t;
inline constexpr Ipv4Address kAnyAddress = 0;
inline constexpr Ipv4Address kLoopbackAddress = 0x7F000001;

struct Endpoint {
  Ipv4Address address = kAnyAddress;
  std::uint16_t port = 0;

  bool operator==(const Endpoint&) const = default;
};

std::optional<Ipv4Address> ParseDottedAddress(const char* text);
std::string ToDottedText(Ipv4Address address);

// The first address of a host name or dotted text. This may take long, and nothing can interrupt it.
std::optional<Ipv4Address> ResolveHost(const char* host);

// Windows needs each user of sockets to start WinSock, and counts the starts. Linux needs nothing.
struct SocketsVersion {
  std::uint8_t majorNumber;
  std::uint8_t minorNumber;
};
bool StartSockets(SocketsVersion version = {2, 2});
void StopSockets();

}  // namespace qx::platform
