#pragma once

#include <map>
#include <memory>

#include "base/Mutex.h"
#include "conapi/CallGate.h"
#include "conapi/channel/QxChannel.h"
#include "conapi/channel/QxTransactionWaiter.h"

// Lock order: the state lock, the map lock, a waiter's lock. The state lock also comes before those of the
// layers below, as it is held while the provider connects. None is held while sending, waiting for a
// response, closing the provider or calling the receiver.
class QxChannelImpl final : public qxconapi::QxChannel,
                            public qxconspi::QxProviderPacketReceiver,
                            public std::enable_shared_from_this<QxChannelImpl> {
 public:
  using Result = qxconapi::ChannelResult;

  static std::shared_ptr<QxChannelImpl> Create() { return std::make_shared<QxChannelImpl>(); }
  // Closes the channel, if there is one, and lets go of it.
  static void Destroy(std::shared_ptr<QxChannelImpl>& channel);

  Result Init(const char* serviceName, std::int32_t providerType, const ProviderConf* conf,
              Receiver receiver) override;
  Result Init(const char* serviceName, std::int32_t providerType, const ProviderConf* conf) override;
  Result Init(const char* serviceName, Receiver receiver) override;
  Result Init(const char* serviceName) override { return Init(serviceName, Receiver()); }
  void Close() override;
  Result SendMessage(const qxconapi::QxMessage& message) override;
  Result ExecuteTransaction(qxconapi::QxTransaction& transaction) override;
  Result RegisterReceiver(Receiver receiver) override;
  void UnregisterReceiver() override;
  std::shared_ptr<qxconspi::QxChannelProvider> GetProvider() const override;
  ~QxChannelImpl() override { Close(); }

  void OnPacketReceived(qx::ByteSpan packet, qxconspi::QxChannelProvider& provider) override;
  void OnProviderClosed(qxconspi::QxChannelProvider& provider, qxconspi::ProviderResult reason) override;

 private:
  enum class State { New, Initialized, Closed };

  Result Initialize(const char* serviceName, const ProviderConf* conf, Receiver receiver);
  State GetState() const;
  // Ok for an initialized channel; otherwise traces the text that fits.
  static Result CheckOpen(State state, const char* whenClosed, const char* whenNew);
  void MarkClosed();

  Result SendPacket(const qxconapi::QxMessage& message, std::uint32_t timeout);
  Result AddPending(qxconapi::QxTransaction& transaction, QxTransactionWaiter& waiter);
  void RemovePending(std::uint32_t id);
  Result SendAndWait(qxconapi::QxTransaction& transaction, QxTransactionWaiter& waiter);
  static void WaitForResponse(QxTransactionWaiter& waiter);
  static void CancelTransaction(QxTransactionWaiter& waiter, QxTransactionWaiter::Result result);

  void Dispatch(const qx::conapi::ChannelHeader& header, qx::ByteSpan payload);
  void DeliverResponse(std::uint32_t id, qx::ByteSpan payload, bool flag);
  template <typename Call>
  void NotifyReceiver(const char* whenAbsent, Call call);

  mutable qx::Mutex stateLock_;
  State state_ QX_GUARDED_BY(stateLock_) = State::New;
  Receiver receiver_ QX_GUARDED_BY(stateLock_);
  // Kept after the connection is lost, until Close.
  std::shared_ptr<qxconspi::QxChannelProvider> provider_ QX_GUARDED_BY(stateLock_);
  std::uint32_t nextTransactionId_ QX_GUARDED_BY(stateLock_) = 0;

  qx::Mutex mapLock_;
  std::map<std::uint32_t, QxTransactionWaiter*> pending_ QX_GUARDED_BY(mapLock_);

  qx::conapi::CallGate receiverGate_;  // every call of the receiver runs inside
};
