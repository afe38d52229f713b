// A service for the connection API to talk to, on a loopback port that the system picks. It reads and writes
// the three headers with code of its own, so that it cannot agree with the library on a mistake.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/Bytes.h"
#include "platform/Socket.h"

namespace qx::test {

struct ServicePacket {
  enum Type : std::uint8_t { Transaction = 1, Response = 2, FlaggedResponse = 3, Message = 4 };

  // A packet going back to the same channel, with the same id.
  ServicePacket Reply(std::uint8_t replyType, std::string replyPayload) const;
  Bytes Encode() const;

  int connection = 0;  // counted from 0, in the order of their arrival
  std::uint32_t provider = 0;
  std::uint8_t type = Message;
  std::uint32_t id = 0;
  std::uint32_t timeout = 0;
  std::string payload;
  Bytes header;  // as it was received
};

// Any thread may call it. Anything malformed from the library ends the test program.
class ChannelService {
 public:
  ChannelService();
  ChannelService(const ChannelService&) = delete;
  ChannelService& operator=(const ChannelService&) = delete;
  ~ChannelService();

  std::uint16_t Port() const { return port_; }

  // The oldest packet received and not yet taken. Throws when none comes.
  ServicePacket Take();
  // From now on transactions are not kept for Take, but answered with their own payload.
  void EchoTransactions() { echoTransactions_ = true; }
  // The same for one-way messages, which are sent back.
  void EchoMessages() { echoMessages_ = true; }
  // From now on connections stop reading once they have a packet's header, until they are dropped.
  void StopReading() { stalling_ = true; }
  int StalledConnections() const { return stalled_; }

  // These do nothing on a connection that has ended.
  void Send(const ServicePacket& packet) { Send(packet.connection, packet.Encode()); }
  void Send(int connection, ByteSpan bytes);
  void DropConnections();

  int AcceptedConnections() const;
  int OpenConnections() const { return open_; }

 private:
  struct Connection;

  void Accept();
  void Serve(Connection& connection, int number);
  bool ReadPacket(Connection& connection, ServicePacket& packet);

  platform::Socket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> echoTransactions_ = false;
  std::atomic<bool> echoMessages_ = false;
  std::atomic<bool> stalling_ = false;
  std::atomic<int> stalled_ = 0;
  std::atomic<int> open_ = 0;
  std::atomic<bool> stopping_ = false;

  mutable std::mutex mutex_;  // guards both queues, and the closing of sockets
  std::deque<std::unique_ptr<Connection>> connections_;
  std::deque<ServicePacket> received_;
  std::thread acceptor_;
};

}  // namespace qx::test
