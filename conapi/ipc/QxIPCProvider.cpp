/*
 * Carries one provider's packets over a connection that a control block shares among several. Init
 * joins the control block and gets an id, SendPacket writes that id into a header before the
 * payload, and the control block uses the id of an incoming packet to choose whose DeliverPacket
 * to call. Closed is final, whether it comes from Close or from a lost connection, and the
 * receiver hears of the loss only if Close was not first.
 */
#include "conapi/ipc/QxIPCProvider.h"

#include <utility>

#include "base/NoThrow.h"
#include "base/ScopeExit.h"
#include "conapi/PacketHeaders.h"
#include "conapi/QxTrace.h"
#include "conapi/ipc/QxIPCCB.h"

using namespace qx::conapi;

namespace qxipcpr {
namespace {

using Result = QxIPCProvider::Result;

constexpr const TraceCodes& kTrace = kIpcTrace;

// GetInstance looks for an equal transport configuration, so these values decide which providers
// share a connection.
qxtcpiptr::QxTCPIPTransportConf TransportConfFor(const QxIPCProviderConf& conf) {
  constexpr bool kNoDelay = true;
  constexpr bool kDontLinger = true;
  const std::int32_t expected = conf.GetExpectedPacketSize();
  return {conf.GetPort(), conf.GetHost(), kNoDelay, kDontLinger, expected, conf.GetMaxPacketSize()};
}

}  // namespace

Result QxIPCProvider::Init(const qxconspi::QxChannelProviderConf& conf, Receiver receiver) {
  if (conf.GetType() != qxconspi::kIpcProviderType) {
    return Fail(kTrace, Result::WrongType, "IPC provider; Cannot create provider - invalid configuration.");
  }
  // The type is all that is checked before this cast, so a configuration of that type has to be a
  // QxIPCProviderConf.
  return Initialize(static_cast<const QxIPCProviderConf&>(conf), std::move(receiver));
}

Result QxIPCProvider::Initialize(const QxIPCProviderConf& conf, Receiver receiver) {
  QxTrace_Write(kTrace.startUp, "IPC provider; initializing...");
  // A control block that was found but not joined is given back, once the locks below have been left.
  std::shared_ptr<QxIPCCB> found;
  // Stands above the locks because destructors run in reverse order, and Release takes the list
  // lock itself. After success found is null and nothing is given back.
  const qx::ScopeExit giveBack([&] { QxIPCCB::Release(found); });

  const CQxAutoLock lock(lock_);
  // A repeated Init succeeds but keeps the first configuration and receiver.
  if (state_ == State::Initialized) return Result::Ok;
  if (state_ == State::Closed) return Fail(kTrace, Result::Closed, "IPC provider; the provider is closed.");
  conf_ = conf;
  receiver_ = std::move(receiver);

  const QxIPCCB::ListLock listLock;
  found = QxIPCCB::GetInstance(TransportConfFor(conf));
  // From here on the receiver thread can find this provider. DeliverPacket and DeliverClosure take
  // lock_ first, so they wait until the id and the state are set.
  const auto id = found ? found->RegisterProvider(weak_from_this()) : std::nullopt;
  // Without an id the state stays New, so Init can be tried again.
  if (!id) return Fail(kTrace, Result::NoConnection, "IPC provider; Cannot create control block.");
  id_ = *id;
  controlBlock_ = std::exchange(found, nullptr);
  state_ = State::Initialized;
  return Result::Ok;
}

bool QxIPCProvider::MarkClosed() {
  if (state_.exchange(State::Closed) == State::Closed) return false;
  QxTrace_Format(kTrace.startUp, "IPC provider [%d]; closing...", id_.load());
  return true;
}

void QxIPCProvider::Close() {
  std::shared_ptr<QxIPCCB> controlBlock;
  {
    const CQxAutoLock lock(lock_);
    // The result does not matter here: after a lost connection the state is already Closed, but
    // the control block still has to be left.
    MarkClosed();
    controlBlock = std::move(controlBlock_);
  }
  // Comes before Release, which closes the connection only when no provider is registered. Both
  // run without lock_, since closing waits for the receiver thread and that may want lock_ in
  // DeliverPacket.
  if (controlBlock) controlBlock->UnregisterProvider(id_);
  QxIPCCB::Release(controlBlock);
}

Result QxIPCProvider::SendPacket(qx::MutableByteSpan buffer, std::uint32_t offset, std::uint32_t length) {
  QxTrace_Format(kTrace.sending, "IPC provider [%d]; sending a packet..", id_.load());
  if (state_ == State::New) {
    return Fail(kTrace, Result::NotInitialized,
                "IPC provider; cannot send the packet, the provider is not initialized.");
  }
  const auto transport = GetTransport();
  // After a lost connection the transport is still there until Close, so the state has to be
  // checked too.
  if (!transport || state_ == State::Closed) {
    return Fail(kTrace, Result::Closed, "IPC provider; cannot send the packet, the provider is closed.");
  }

  const std::uint32_t transportRoom = transport->GetConf().GetHeaderSize();
  qx::Bytes spare;
  if (const auto packet =
          WithRoomInFront(buffer, offset, length, transportRoom + conf_.GetHeaderSize(), spare)) {
    // Say the transport's header takes 8 bytes, the provider's 12 and the payload 100. Then 20
    // bytes are needed in front, own is the 112 bytes from offset 8, and the transport fills in
    // the first 8 itself.
    const qx::MutableByteSpan own = packet->subspan(transportRoom);
    WriteControlBlockHeader(own, static_cast<std::uint16_t>(conf_.GetVersion()), id_);
    const auto sent = transport->SendPacket(*packet, transportRoom, static_cast<std::uint32_t>(own.size()));
    if (sent == qxtrapi::TransportResult::Ok) return Result::Ok;
  }
  return Fail(kTrace, Result::SendFailed, "IPC provider; error occured while sending the packet");
}

Result QxIPCProvider::RegisterReceiver(Receiver receiver) {
  const CQxAutoLock lock(lock_);
  // A delivery that has already fetched the old receiver still goes to that one.
  receiver_ = std::move(receiver);
  return Result::Ok;
}

std::shared_ptr<qxtrapi::QxTransport> QxIPCProvider::GetTransport() const {
  const CQxAutoLock lock(lock_);
  return controlBlock_ ? controlBlock_->GetTransport() : nullptr;
}

void QxIPCProvider::DeliverPacket(qx::ByteSpan packet) {
  std::shared_ptr<qxconspi::QxProviderPacketReceiver> receiver;
  {
    const CQxAutoLock lock(lock_);
    // Fetched under lock_ but called without it, so that the receiver can send or close from
    // within the call.
    receiver = receiver_.lock();
  }
  const std::int32_t id = id_;
  QxTrace_Format(kTrace.receiving, "IPC provider [%d]; notified about incoming packet, len=%d.", id,
                 static_cast<int>(packet.size()));
  if (!receiver) {
    QxTrace_Format(kTrace.error,
                   "IPC provider [%d]; no receiver found for incoming packet, dropping the packet.", id);
  } else if (!qx::NoThrow([&] { receiver->OnPacketReceived(packet, *this); })) {
    QxTrace_Format(kTrace.error, "IPC provider [%d]; an error occured while notifying the receiver.", id);
  }
}

void QxIPCProvider::DeliverClosure() {
  std::shared_ptr<qxconspi::QxProviderPacketReceiver> receiver;
  {
    const CQxAutoLock lock(lock_);
    // If Close came first, receiver stays null and the closure is not reported.
    if (MarkClosed()) receiver = receiver_.lock();
  }
  if (receiver) qx::NoThrow([&] { receiver->OnProviderClosed(*this, Result::Closed); });
}

}  // namespace qxipcpr
