// What the common and the system's half of Socket share.
#pragma once

#include <algorithm>
#include <chrono>

#include "NativeSockets.h"
#include "platform/Socket.h"

namespace qx::platform {

// Windows' own limit, which Linux would stretch to two minutes.
inline constexpr std::chrono::seconds kConnectLimit{21};

// Keeps a time-out from starting over when its wait takes several system calls.
class Deadline {
 public:
  explicit Deadline(Timeout timeout) : timeout_(timeout) {}

  Timeout Remaining() const {
    if (!timeout_) return kNoTimeout;
    const auto passed = std::chrono::floor<std::chrono::milliseconds>(Clock::now() - start_);
    return std::max(*timeout_ - passed, std::chrono::milliseconds(0));
  }
  // What remains, but no more than one system call should wait.
  std::chrono::milliseconds Slice(std::chrono::milliseconds longest) const {
    return std::min(Remaining().value_or(longest), longest);
  }
  bool Passed() const { return Remaining() == std::chrono::milliseconds(0); }

 private:
  using Clock = std::chrono::steady_clock;

  Timeout timeout_;
  Clock::time_point start_ = Clock::now();
};

struct SocketAddress {
  explicit SocketAddress(const Endpoint& endpoint = {}) {
    fields.sin_family = AF_INET;
    fields.sin_addr.s_addr = htonl(endpoint.address);
    fields.sin_port = htons(endpoint.port);
  }

  sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&fields); }
  Endpoint ToEndpoint() const { return {ntohl(fields.sin_addr.s_addr), ntohs(fields.sin_port)}; }

  sockaddr_in fields{};
  socklen_t length = sizeof(sockaddr_in);
};

inline timeval ToTimeval(std::chrono::milliseconds time) {
  const std::chrono::microseconds fraction = time % std::chrono::seconds(1);
  return {.tv_sec = static_cast<decltype(timeval::tv_sec)>(time / std::chrono::seconds(1)),
          .tv_usec = static_cast<decltype(timeval::tv_usec)>(fraction.count())};
}

template <typename Value>
bool SetOption(SocketHandle socket, int level, int option, const Value& value) {
  const auto* bytes = reinterpret_cast<const char*>(&value);
  return setsockopt(native::ToNative(socket), level, option, bytes, sizeof value) == 0;
}

}  // namespace qx::platform
