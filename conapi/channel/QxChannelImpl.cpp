#include "conapi/channel/QxChannelImpl.h"

#include <limits>
#include <utility>

#include "base/NoThrow.h"
#include "base/ScopeExit.h"
#include "conapi/QxTrace.h"
#include "conapi/settings/QxServiceRegistry.h"

using namespace qx::conapi;
using qxconapi::QxMessage;
using qxconapi::QxMessageReceiver;
using qxconapi::QxTransaction;
using qxconspi::ProviderResult;
using qxconspi::QxChannelProvider;
using Result = QxChannelImpl::Result;

namespace {

constexpr const TraceCodes& kTrace = kConApiTrace;

// What the layers below write in front of a channel packet.
std::uint32_t HeadroomOf(const QxChannelProvider& provider) {
  const auto transport = provider.GetTransport();
  return provider.GetConf().GetHeaderSize() + (transport ? transport->GetConf().GetHeaderSize() : 0);
}

}  // namespace

// ---- Opening and closing

Result QxChannelImpl::Init(const char* serviceName, std::int32_t /*providerType*/, const ProviderConf* conf,
                           Receiver receiver) {
  return Initialize(serviceName, conf, std::move(receiver));
}

Result QxChannelImpl::Init(const char* serviceName, std::int32_t providerType, const ProviderConf* conf) {
  return Init(serviceName, providerType, conf, {});
}

Result QxChannelImpl::Init(const char* serviceName, Receiver receiver) {
  const QxServiceRegistry& registry = QxServiceRegistry::GetInstance();
  return Init(serviceName, registry.GetProviderType(serviceName), registry.FindProviderConf(serviceName),
              std::move(receiver));
}

Result QxChannelImpl::Initialize(const char* serviceName, const ProviderConf* conf, Receiver receiver) {
  QxTrace_Format(kTrace.startUp, "Channel; creating to service %s ...", serviceName ? serviceName : "(null)");
  // Written once the lock below is let go: a callback of the channel may then run while the line is written,
  // and a trace callback that waits for one does not hold it up.
  bool opened = false;
  const qx::ScopeExit traceOpened([&] {
    if (opened) QxTrace_Write(kTrace.startUp, "Channel; initialized.");
  });
  // Whatever the provider delivers early waits for this lock, and so finds the channel complete.
  const CQxAutoLock lock(stateLock_);
  if (!conf) {
    return Fail(kTrace, Result::NoConfiguration,
                "Channel; cannot initialize channel, null provider configuration.");
  }
  if (state_ == State::Initialized) return Result::Ok;
  if (state_ == State::Closed) return Fail(kTrace, Result::Closed, "Channel; the channel is closed.");

  auto provider = QxChannelProvider::Create(*conf);
  const ProviderResult result =
      provider ? provider->Init(*conf, weak_from_this()) : ProviderResult::WrongType;
  if (result != ProviderResult::Ok) {
    QxTrace_Format(kTrace.error, "Channel; error initializing channe provider, code=%d",
                   static_cast<int>(result));
    return Result::ProviderFailed;
  }
  provider_ = std::move(provider);
  receiver_ = std::move(receiver);
  state_ = State::Initialized;
  opened = true;
  return Result::Ok;
}

void QxChannelImpl::MarkClosed() {
  const CQxAutoLock lock(stateLock_);
  if (std::exchange(state_, State::Closed) == State::Closed) return;
  QxTrace_Write(kTrace.closing, "Channel; closing...");
  const CQxAutoLock mapLock(mapLock_);
  for (const auto& [id, waiter] : pending_) CancelTransaction(*waiter, QxTransaction::Result::Cancelled);
}

void QxChannelImpl::Close() {
  receiverGate_.Shut();
  MarkClosed();
  std::shared_ptr<QxChannelProvider> provider;
  {
    const CQxAutoLock lock(stateLock_);
    provider = std::move(provider_);
  }
  // Before waiting for the receiver: it may be stuck in a send, which the end of the connection interrupts.
  QxChannelProvider::Destroy(provider);
  receiverGate_.Drain(CallGate::Waiting::Firm);
}

void QxChannelImpl::Destroy(std::shared_ptr<QxChannelImpl>& channel) {
  if (channel) channel->Close();
  channel.reset();
}

QxChannelImpl::State QxChannelImpl::GetState() const {
  const CQxAutoLock lock(stateLock_);
  return state_;
}

Result QxChannelImpl::CheckOpen(State state, const char* whenClosed, const char* whenNew) {
  if (state == State::Closed) return Fail(kTrace, Result::Closed, whenClosed);
  return state == State::New ? Fail(kTrace, Result::NotInitialized, whenNew) : Result::Ok;
}

std::shared_ptr<QxChannelProvider> QxChannelImpl::GetProvider() const {
  const CQxAutoLock lock(stateLock_);
  return provider_;
}

Result QxChannelImpl::RegisterReceiver(Receiver receiver) {
  const CQxAutoLock lock(stateLock_);
  const Result open = CheckOpen(state_, "Channel; cannot register receiver, the channel is close.",
                                "Channel; cannot register receiver, the channel is not initialized.");
  if (open != Result::Ok) return open;
  receiver_ = std::move(receiver);
  QxTrace_Write(kTrace.receiving, "Channel; receiver registered.");
  return Result::Ok;
}

void QxChannelImpl::UnregisterReceiver() {
  const CQxAutoLock lock(stateLock_);
  receiver_.reset();
}

// ---- Sending

Result QxChannelImpl::SendMessage(const QxMessage& message) {
  QxTrace_Write(kTrace.sending, "Channel; sending a message..");
  const Result open = CheckOpen(GetState(), "Channel; can not send the message, the channel is closed.",
                                "Channel; can not send the message, the channel is not initialized.");
  return open == Result::Ok ? SendPacket(message, 0) : open;
}

Result QxChannelImpl::SendPacket(const QxMessage& message, std::uint32_t timeout) {
  ProviderResult result = ProviderResult::Closed;
  if (const auto provider = GetProvider()) {
    const std::uint32_t headroom = HeadroomOf(*provider);
    const std::size_t length = kChannelHeaderSize + message.GetLength();
    if (headroom + length > std::numeric_limits<std::uint32_t>::max()) return Result::Failure;

    qx::Bytes buffer;
    buffer.reserve(headroom + length);
    buffer.resize(headroom + kChannelHeaderSize);
    buffer.insert(buffer.end(), message.GetData().begin(), message.GetData().end());
    WriteChannelHeader(std::span(buffer).subspan(headroom), {message.GetType(), message.GetId(), timeout});
    result = provider->SendPacket(buffer, headroom, static_cast<std::uint32_t>(length));
  }
  if (result == ProviderResult::Ok) return Result::Ok;
  QxTrace_Format(kTrace.error, "Channel; error while sending the message, provider code=%d",
                 static_cast<int>(result));
  return Result::Failure;
}

// ---- Transactions

Result QxChannelImpl::ExecuteTransaction(QxTransaction& transaction) {
  QxTransactionWaiter waiter(transaction);
  if (const Result added = AddPending(transaction, waiter); added != Result::Ok) return added;
  if (const Result sent = SendAndWait(transaction, waiter); sent != Result::Ok) return sent;

  switch (transaction.GetResult()) {
    case QxTransaction::Result::Answered: return Result::Ok;
    case QxTransaction::Result::TimedOut:
      return Fail(kTrace, Result::TimedOut, "Channel; the transaction has timedout.");
    case QxTransaction::Result::Cancelled: break;
  }
  return Fail(kTrace, Result::Failure, "Channel; the transaction has been canceled.");
}

// All under the state lock, so that a closure either refuses the transaction or finds it pending.
Result QxChannelImpl::AddPending(QxTransaction& transaction, QxTransactionWaiter& waiter) {
  const CQxAutoLock lock(stateLock_);
  const Result open =
      CheckOpen(state_, "Channel; the channel is closed.", "Channel; the channel is not initialized.");
  if (open != Result::Ok) return open;
  if (!transaction.GetData().data()) {
    return Fail(kTrace, Result::Failure, "Channel; cannot send null transaction.");
  }
  if (transaction.GetState() == QxTransaction::State::Done) {
    return Fail(kTrace, Result::Failure, "Channel; this transaction is already completed.");
  }

  const CQxAutoLock mapLock(mapLock_);
  // The counter can come round to a transaction that is still waiting.
  do {
    transaction.SetId(nextTransactionId_++);
  } while (!pending_.try_emplace(transaction.GetId(), &waiter).second);
  return Result::Ok;
}

void QxChannelImpl::RemovePending(std::uint32_t id) {
  const CQxAutoLock lock(mapLock_);
  pending_.erase(id);
}

Result QxChannelImpl::SendAndWait(QxTransaction& transaction, QxTransactionWaiter& waiter) {
  const qx::ScopeExit remove([&] { RemovePending(transaction.GetId()); });
  QxTrace_Format(kTrace.sending, "Channel; sending a transaction id=%d...", waiter.Id());
  const Result sent = SendPacket(transaction, transaction.GetTimeout());
  if (sent != Result::Ok) return Fail(kTrace, sent, "Channel; error while sending transaction.");
  WaitForResponse(waiter);
  return Result::Ok;
}

void QxChannelImpl::WaitForResponse(QxTransactionWaiter& waiter) {
  QxTrace_Write(kTrace.sending, "Channel; waiting for transaction response...");
  if (!waiter.BeginWaiting()) {
    QxTrace_Write(kTrace.sending,
                  "Channel; no need to wait for the transaction respose."
                  "                                     The transaction is already completed.");
  } else if (waiter.Wait() != QxEvent::WaitResult::Signalled) {
    CancelTransaction(waiter, QxTransaction::Result::TimedOut);
  }
}

void QxChannelImpl::CancelTransaction(QxTransactionWaiter& waiter, QxTransactionWaiter::Result result) {
  QxTrace_Format(kTrace.receiving, "Channel; cancelling transaction id=%d", waiter.Id());
  if (waiter.Cancel(result)) waiter.Notify();
}

// ---- What the provider reports

template <typename Call>
void QxChannelImpl::NotifyReceiver(const char* whenAbsent, Call call) {
  const CallGate::Pass pass(receiverGate_);
  if (!pass) return;
  std::shared_ptr<QxMessageReceiver> receiver;
  {
    const CQxAutoLock lock(stateLock_);
    receiver = receiver_.lock();
  }
  if (!receiver) {
    QxTrace_Write(kTrace.warning, whenAbsent);
  } else if (!qx::NoThrow([&] { call(*receiver); })) {
    QxTrace_Write(kTrace.error, "Channel; error while notifying the receiver.");
  }
}

void QxChannelImpl::OnPacketReceived(qx::ByteSpan packet, QxChannelProvider& /*provider*/) {
  QxTrace_Format(kTrace.receiving, "Channel; notified about incoming packet, len=%d",
                 static_cast<int>(packet.size()));
  if (GetState() == State::Closed) {
    return QxTrace_Write(kTrace.warning, "Channel; cannot process the packet, the channel is closed.");
  }
  const ChannelPacket parsed = ParseChannelPacket(packet);
  if (parsed.fault != PacketFault::None) {
    return QxTrace_Format(
        kTrace.error, "Received packet with %s. Ignoring the packet.",
        parsed.fault == PacketFault::BadVersion ? "incompatible version" : "invalid length");
  }
  Dispatch(parsed.header, parsed.payload);
}

void QxChannelImpl::Dispatch(const ChannelHeader& header, qx::ByteSpan payload) {
  switch (header.type) {
    case MessageType::OneWay: {
      QxMessage message(payload);
      message.SetId(header.id);
      return NotifyReceiver("Channel; no receiver to notify about received message.",
                            [&](QxMessageReceiver& receiver) { receiver.OnMessage(message, *this); });
    }
    case MessageType::Transaction: {
      QxTransaction transaction(payload, header.timeout);
      transaction.SetId(header.id);
      return NotifyReceiver("Channel; no receiver to notify about received transaction.",
                            [&](QxMessageReceiver& receiver) { receiver.OnTransaction(transaction, *this); });
    }
    case MessageType::Response:
    case MessageType::FlaggedResponse:
      return DeliverResponse(header.id, payload, header.type == MessageType::FlaggedResponse);
  }
  QxTrace_Format(kTrace.error, "Channel; cannot process the received message %d, unknown message type.",
                 static_cast<int>(header.type));
}

void QxChannelImpl::DeliverResponse(std::uint32_t id, qx::ByteSpan payload, bool flag) {
  const CQxAutoLock lock(mapLock_);
  const auto entry = pending_.find(id);
  if (entry == pending_.end()) {
    QxTrace_Write(kTrace.error,
                  "Channel; cannot process transaction response; no waiting transaction found.");
  } else if (entry->second->Answer(payload, flag)) {
    entry->second->Notify();
  } else {
    QxTrace_Write(kTrace.error,
                  "Cannot process transaction response;"
                  "                         the transaction is already completed."
                  "                         Dropping the response.");
  }
}

void QxChannelImpl::OnProviderClosed(QxChannelProvider& /*provider*/, ProviderResult reason) {
  QxTrace_Format(kTrace.closing, "Channel; notified about closed provider, pr code=%d",
                 static_cast<int>(reason));
  MarkClosed();
  NotifyReceiver("Channel; no receiver to notify about closed provider.",
                 [&](QxMessageReceiver& receiver) { receiver.OnChannelClosed(*this, Result::Closed); });
  UnregisterReceiver();
}
