#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/Mutex.h"
#include "conapi/CallGate.h"
#include "conapi/transport/PacketAssembler.h"
#include "conapi/transport/QxThread.h"
#include "conapi/transport/QxTransport.h"
#include "platform/Socket.h"

namespace qxtcpiptr {

// A TCP client connection, and the thread that reads it.
//
// The socket is shared with the receiver thread and with each send under way. Close only interrupts it; the
// last of them closes it.
//
// The receiver thread keeps the transport alive. Even when it has ended by itself, it is joined by the next
// Close on another thread. Only where the last Close cannot wait for it, as on that thread itself, does it
// end up deleting the transport and is detached.
class QxTCPIPTransport final : public qxtrapi::QxTransport,
                               public std::enable_shared_from_this<QxTCPIPTransport> {
 public:
  using Result = qxtrapi::TransportResult;
  using Receiver = std::weak_ptr<qxtrapi::QxPacketReceiver>;

  // A peer that takes nothing for this long has failed the send. Without a limit it could hold for ever the
  // sender, those queued behind it, and whoever waits for a callback that sends.
  static constexpr std::chrono::seconds kSendStallLimit{30};

  explicit QxTCPIPTransport(std::chrono::milliseconds sendStallLimit = kSendStallLimit);
  ~QxTCPIPTransport() override;

  Result Init(const qxtrapi::QxTransportConf& conf, Receiver receiver) override;
  Result Init(const qxtrapi::QxTransportConf& conf) override { return Init(conf, {}); }
  void Close() override;
  Result SendPacket(qx::MutableByteSpan buffer, std::uint32_t offset, std::uint32_t length) override;
  Result RegisterReceiver(Receiver receiver) override;
  void UnregisterReceiver() override;
  const qxtrapi::QxTransportConf& GetConf() const override { return conf_; }

 private:
  using SharedSocket = std::shared_ptr<qx::platform::Socket>;

  Result Create(const QxTCPIPTransportConf& conf, Receiver receiver);
  Result Connect(qx::platform::Socket& socket) const;
  Result StartReceiverThread(const SharedSocket& socket) QX_REQUIRES(stateLock_);
  void AwaitReceiverThread();
  bool Write(qx::ByteSpan packet);

  // These three give the reason why the connection has to end, or Ok.
  Result ReceiveUntilStopped(qx::platform::Socket& socket);
  Result ReceiveMore(qx::platform::Socket& socket);
  Result DeliverPackets();
  void ReceiverThread(SharedSocket socket);
  void Deliver(qx::ByteSpan body);
  void NotifyClosed(Result reason);

  const std::chrono::milliseconds sendStallLimit_;
  // Set by Create, before the transport is open. From then on only the receiver thread uses the assembler.
  QxTCPIPTransportConf conf_;
  std::optional<qx::conapi::PacketAssembler> assembler_;

  // Neither lock is held with the other, while calling the receiver, or while waiting for its thread.
  qx::Mutex sendLock_;                               // keeps packets whole on the wire
  bool brokenOff_ QX_GUARDED_BY(sendLock_) = false;  // no packet may follow one that was sent in part

  qx::Mutex stateLock_;  // also guards changes of state_; comes after the control block's locks
  SharedSocket socket_ QX_GUARDED_BY(stateLock_);
  Receiver receiver_ QX_GUARDED_BY(stateLock_);
  std::unique_ptr<QxThread> thread_ QX_GUARDED_BY(stateLock_);  // until somebody joins it
  bool closureNotified_ QX_GUARDED_BY(stateLock_) = false;
  std::atomic<bool> stopRequested_ = false;  // closed by another thread than the receiver thread
  qx::conapi::CallGate threadGate_;          // the receiver thread is inside for all of its work
};

}  // namespace qxtcpiptr
