#pragma once

#include <stdexcept>

#include "platform/Socket.h"

namespace qx::test {

// Listens on the loopback interface, at a port that the system picks.
inline platform::Endpoint ListenOnLoopback(platform::Socket& listener, int backlog = 16) {
  if (!listener.Open(platform::Socket::Kind::Stream) || !listener.Bind({platform::kLoopbackAddress}) ||
      !listener.Listen(backlog)) {
    throw std::runtime_error("cannot listen");
  }
  return listener.LocalEndpoint().value();
}

// The two ends of a real TCP connection.
struct SocketPair {
  platform::Socket client;
  platform::Socket server{ConnectClient()};

 private:
  platform::SocketHandle ConnectClient() {
    platform::Socket listener;
    const platform::Endpoint address = ListenOnLoopback(listener);
    if (!client.Open(platform::Socket::Kind::Stream) || !client.Connect(address)) {
      throw std::runtime_error("cannot connect");
    }
    return listener.Accept();
  }
};

}  // namespace qx::test
