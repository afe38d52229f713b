#include "platform/Network.h"

#include "NativeSockets.h"
#include "base/Text.h"

namespace qx::platform {

std::optional<Ipv4Address> ParseDottedAddress(const char* text) {
  in_addr address;
  if (inet_pton(AF_INET, text, &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::string ToDottedText(Ipv4Address address) {
  return Format("%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
}

std::optional<Ipv4Address> ResolveHost(const char* host) {
  // Windows would take an empty name for this machine.
  if (TextOrEmpty(host).empty()) return std::nullopt;
  if (const auto dotted = ParseDottedAddress(host)) return dotted;

  const addrinfo wanted{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &wanted, &found) != 0) return std::nullopt;
  const Ipv4Address first = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return first;
}

}  // namespace qx::platform
