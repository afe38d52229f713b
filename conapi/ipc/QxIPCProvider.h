#pragma once

#include <atomic>
#include <memory>

#include "base/Mutex.h"
#include "conapi/ipc/QxChannelProvider.h"

namespace qxipcpr {

class QxIPCCB;

// One channel's share of a control block: it marks outgoing packets with its id, and gets those that bear it.
class QxIPCProvider final : public qxconspi::QxChannelProvider,
                            public std::enable_shared_from_this<QxIPCProvider> {
 public:
  using Result = qxconspi::ProviderResult;
  using Receiver = std::weak_ptr<qxconspi::QxProviderPacketReceiver>;

  Result Init(const qxconspi::QxChannelProviderConf& conf, Receiver receiver) override;
  Result Init(const qxconspi::QxChannelProviderConf& conf) override { return Init(conf, {}); }
  void Close() override;
  Result SendPacket(qx::MutableByteSpan buffer, std::uint32_t offset, std::uint32_t length) override;
  Result RegisterReceiver(Receiver receiver) override;
  void UnregisterReceiver() override { RegisterReceiver({}); }
  const qxconspi::QxChannelProviderConf& GetConf() const override { return conf_; }
  std::shared_ptr<qxtrapi::QxTransport> GetTransport() const override;

  // For the control block.
  void DeliverPacket(qx::ByteSpan packet);
  // The provider is closed from here on, but stays registered until its owner calls Close. So it is an
  // owner's thread, and not the receiver thread, that takes the connection apart and joins the latter.
  void DeliverClosure();

 private:
  enum class State { New, Initialized, Closed };
  static constexpr std::int32_t kNoId = -1;

  Result Initialize(const QxIPCProviderConf& conf, Receiver receiver);
  // False when it was closed before.
  bool MarkClosed() QX_REQUIRES(lock_);

  // First in the lock order of this layer, after the channel's state lock. Guards changes of the atomics and
  // of the configuration as well.
  mutable qx::Mutex lock_;
  std::atomic<State> state_ = State::New;
  std::atomic<std::int32_t> id_ = kNoId;
  QxIPCProviderConf conf_;
  Receiver receiver_ QX_GUARDED_BY(lock_);
  std::shared_ptr<QxIPCCB> controlBlock_ QX_GUARDED_BY(lock_);
};

}  // namespace qxipcpr
