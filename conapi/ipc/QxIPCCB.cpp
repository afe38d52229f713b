/*
 * Shares one transport among providers with equal transport configurations and routes each
 * incoming packet to the provider whose id it carries. GetInstance finds or connects a control
 * block under the list lock, and a provider then registers with it to get an id. A control block
 * ends in one of two ways. CloseIfUnused takes it off the list and closes the transport when no
 * provider is left; a lost connection first bars registration, then tells the providers, and only
 * then leaves the list.
 */
#include "conapi/ipc/QxIPCCB.h"

#include <utility>

#include "base/NoThrow.h"
#include "conapi/PacketHeaders.h"
#include "conapi/QxTrace.h"
#include "conapi/ipc/QxIPCProvider.h"
#include "platform/ProcessWide.h"

using namespace qx::conapi;
using qxtrapi::QxTransport;

namespace qxipcpr {
namespace {

constexpr const TraceCodes& kTrace = kIpcTrace;

// ProcessWide is given nothing but a type, so the list's mutex has one to itself.
struct ListMutex : qx::Mutex {};

constinit std::atomic<std::uint32_t> nextProviderId = 0;

}  // namespace

// ---- The list

qx::Mutex& QxIPCCB::GetListLock() { return qx::platform::ProcessWide<ListMutex>(); }

QxIPCCB::List& QxIPCCB::GetList() { return qx::platform::ProcessWide<List>(); }

std::shared_ptr<QxIPCCB> QxIPCCB::GetInstance(const qxtrapi::QxTransportConf& conf) {
  List& list = GetList();
  for (const auto& listed : list) {
    const auto transport = listed->GetTransport();
    if (transport && transport->IsOpen() && transport->GetConf().Equals(conf)) return listed;
  }

  // Once the receiver thread runs nothing may fail, as it could not be waited for under the list lock.
  list.reserve(list.size() + 1);
  // Init passes on weak_from_this, which needs an object that a shared_ptr already owns.
  auto created = std::make_shared<QxIPCCB>();
  if (!created->Init(conf)) {
    QxTrace_Write(kTrace.error, "Control block; can't create control block instance.");
    return nullptr;
  }
  list.push_back(created);
  created->listed_ = true;
  return created;
}

void QxIPCCB::Release(const std::shared_ptr<QxIPCCB>& controlBlock) {
  if (controlBlock) controlBlock->CloseIfUnused();
}

void QxIPCCB::Unlist() {
  // Closing and a lost connection can both lead here, and the second finds nothing to do.
  if (!std::exchange(listed_, false)) return;
  std::erase_if(GetList(), [this](const auto& listed) { return listed.get() == this; });
}

// ---- Opening and closing

QxIPCCB::~QxIPCCB() { Close(); }

bool QxIPCCB::Init(const qxtrapi::QxTransportConf& conf) {
  QxTrace_Write(kTrace.startUp, "Control block; initializing...");
  // Under this lock, a connection that is lost at once is reported only after it has been marked open.
  const CQxAutoLock lock(registrationLock_);
  auto transport = QxTransport::Create(conf);
  if (!transport || transport->Init(conf, weak_from_this()) != qxtrapi::TransportResult::Ok) {
    QxTrace_Write(kTrace.error, "Control block; unable to create transport.");
    return false;
  }
  transport_ = std::move(transport);
  open_ = true;
  return true;
}

bool QxIPCCB::CloseIfUnused() {
  {
    const ListLock listLock;
    const CQxAutoLock lock(registrationLock_);
    // RegisterProvider takes the same registration lock, so a provider is either counted here or
    // finds open_ false and gets no id.
    if (GetProviderCount() > 0) return false;
    open_ = false;
    // Drops the list's reference. The caller's own has to keep the control block alive through
    // Close.
    Unlist();
  }
  // Closing waits for the receiver thread, which may itself be waiting for these locks in
  // OnTransportClosed, so they have to be left first.
  Close();
  return true;
}

void QxIPCCB::Close() {
  std::shared_ptr<QxTransport> transport;
  {
    const CQxAutoLock lock(registrationLock_);
    open_ = false;
    // Moving leaves transport_ null, so of several calls only the first closes the transport.
    transport = std::move(transport_);
  }
  if (!transport) return;
  QxTrace_Write(kTrace.startUp, "Control block; closing...");
  transport->UnregisterReceiver();
  QxTransport::Destroy(transport);
  ClearProviderMap();
}

std::shared_ptr<QxTransport> QxIPCCB::GetTransport() const {
  const CQxAutoLock lock(registrationLock_);
  return transport_;
}

// ---- Providers

std::optional<std::int32_t> QxIPCCB::RegisterProvider(std::weak_ptr<QxIPCProvider> provider) {
  QxTrace_Write(kTrace.startUp, "Control block; registering provider...");
  const CQxAutoLock lock(registrationLock_);
  if (!open_) return std::nullopt;

  const CQxAutoLock mapLock(mapLock_);
  std::int32_t id = 0;
  // The counter can come round to the id of a long-lived provider.
  do {
    // After 2147483647 the ids go on from -2147483648. Negative ones serve as well, since an id is
    // only compared.
    id = static_cast<std::int32_t>(nextProviderId++);
  } while (providers_.contains(id));
  providers_.emplace(id, std::move(provider));
  QxTrace_Format(kTrace.startUp, "Control block; registered with id=%d", id);
  return id;
}

void QxIPCCB::UnregisterProvider(std::int32_t id) {
  const CQxAutoLock lock(registrationLock_);
  QxTrace_Format(kTrace.startUp, "Control block; unregisterind provider with id=%d", id);
  const CQxAutoLock mapLock(mapLock_);
  // Does nothing for an id that ClearProviderMap has already removed.
  providers_.erase(id);
}

std::size_t QxIPCCB::GetProviderCount() const {
  const CQxAutoLock lock(mapLock_);
  return providers_.size();
}

void QxIPCCB::ClearProviderMap() {
  const CQxAutoLock lock(mapLock_);
  providers_.clear();
}

std::shared_ptr<QxIPCProvider> QxIPCCB::FindProvider(std::int32_t id) const {
  const CQxAutoLock lock(mapLock_);
  const auto entry = providers_.find(id);
  // The result is also null for a provider that has expired but not yet unregistered, so its
  // packets are dropped like those for an unknown id.
  return entry == providers_.end() ? nullptr : entry->second.lock();
}

// ---- What the transport reports

void QxIPCCB::OnPacketReceived(qx::ByteSpan packet, QxTransport& /*transport*/) {
  QxTrace_Write(kTrace.receiving, "Control block; notified about incoming packet.");
  // Also drops what arrives before Init has set open_; no provider can have an id by then.
  if (!open_) {
    return QxTrace_Write(kTrace.warning,
                         "Control block; cannot process incoming packet, the control block is closed.");
  }
  const ControlBlockPacket parsed = ParseControlBlockPacket(packet);
  if (parsed.fault != PacketFault::None) {
    return QxTrace_Format(
        kTrace.error, "Control block; Received packet with %s. Ignoring the packet.",
        parsed.fault == PacketFault::BadVersion ? "incompatible protocol version" : "invalid length");
  }
  QxTrace_Format(kTrace.receiving, "Control block; received packet; len=%d providerId=%d",
                 static_cast<int>(kControlBlockHeaderSize + parsed.body.size()), parsed.providerId);

  // This reference keeps the provider alive during the call, even if its owner lets go of it
  // meanwhile.
  const auto provider = FindProvider(parsed.providerId);
  if (!provider) {
    QxTrace_Format(kTrace.warning, "Control block; no provider found with id=%d. Dropping the packet.",
                   parsed.providerId);
  } else if (!qx::NoThrow([&] { provider->DeliverPacket(parsed.body); })) {
    QxTrace_Write(kTrace.error, "Control block; an error occured while notifying the provider.");
  }
}

void QxIPCCB::OnTransportClosed(QxTransport& /*transport*/, qxtrapi::TransportResult reason) {
  QxTrace_Format(kTrace.closing, "Control block; received notification about transport closing, tr err=%d",
                 static_cast<int>(reason));
  {
    const CQxAutoLock lock(registrationLock_);
    // Has to come before the walk through the providers: one that registered during it could get
    // an id below the last one visited and would never hear of the loss.
    open_ = false;
  }
  TellProvidersOfClosure();
  // Last, because the list lock may be held for a slow connect. Look-ups pass over a closed transport.
  const ListLock listLock;
  Unlist();
}

// Steps through the map by id instead of copying it: providers leave meanwhile, and there may be no memory.
void QxIPCCB::TellProvidersOfClosure() {
  for (std::optional<std::int32_t> last;;) {
    std::shared_ptr<QxIPCProvider> provider;
    {
      const CQxAutoLock lock(mapLock_);
      // With ids 3, 5 and 9, if 5 was visited last and has unregistered since, upper_bound(5)
      // still leads to 9.
      const auto next = last ? providers_.upper_bound(*last) : providers_.begin();
      if (next == providers_.end()) return;
      last = next->first;
      provider = next->second.lock();
    }
    // Called with the map lock released, because a provider that closes in response comes back to
    // UnregisterProvider, which takes it.
    if (provider) provider->DeliverClosure();
  }
}

}  // namespace qxipcpr
