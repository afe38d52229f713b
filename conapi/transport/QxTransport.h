// The bottom layer of the connection API: whole packets over one connection.
//
// Ownership is the same in every layer. An object is made by its interface's Create and owned, through a
// shared pointer, by the layer above, which it knows only by a weak one. A call from one layer into another
// holds a shared pointer while it runs, so nothing is deleted under a running call. That also means that
// letting go of an object does not end its work at any known time: its owner closes it first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/Bytes.h"
#include "conapi/transport/QxTransportConf.h"

namespace qxtrapi {

enum class TransportResult : std::int32_t {
  Ok = 0,
  Closed = -1,  // as the reason of a closure: the connection was lost
  WrongType = -3,
  NotOpen = -4,
  UnknownHost = -6,
  ConnectFailed = -7,
  BadStream = -10,    // a wrong version, or a length that is impossible or too large
  SystemError = -11,  // no memory, socket or thread; a failed send
};

class QxTransport;

// Called with no lock held.
class QxPacketReceiver {
 public:
  virtual ~QxPacketReceiver() = default;
  // On the receiver thread. The packet follows the transport header, and is valid during the call.
  virtual void OnPacketReceived(qx::ByteSpan packet, QxTransport& transport) = 0;
  // At most once: on the receiver thread, or on that of a sender whose send failed.
  virtual void OnTransportClosed(QxTransport& transport, TransportResult reason) = 0;
};

// Any thread may call any operation, from within the receiver's calls too.
class QxTransport {
 public:
  // Null for a type that has no transport.
  static std::shared_ptr<QxTransport> Create(const QxTransportConf& conf);
  // Closes the transport, if there is one, and lets go of it.
  static void Destroy(std::shared_ptr<QxTransport>& transport);

  virtual ~QxTransport() = default;
  // Connects. After a failure the transport is still new, and may be tried again.
  virtual TransportResult Init(const QxTransportConf& conf, std::weak_ptr<QxPacketReceiver> receiver) = 0;
  virtual TransportResult Init(const QxTransportConf& conf) = 0;
  // Final. Interrupts sends under way and waits for the receiver thread, so hold no lock that it may need.
  virtual void Close() = 0;
  // Sends the `length` bytes at `offset`, and may write its header over the bytes before them.
  virtual TransportResult SendPacket(qx::MutableByteSpan buffer, std::uint32_t offset,
                                     std::uint32_t length) = 0;
  virtual TransportResult RegisterReceiver(std::weak_ptr<QxPacketReceiver> receiver) = 0;
  // A call that has already begun may still be running.
  virtual void UnregisterReceiver() = 0;
  // It no longer changes once Init has succeeded.
  virtual const QxTransportConf& GetConf() const = 0;

  bool IsOpen() const { return state_ == State::Open; }

 protected:
  enum class State { New, Open, Closed };
  std::atomic<State> state_ = State::New;
};

}  // namespace qxtrapi
