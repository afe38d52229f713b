#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/Mutex.h"
#include "conapi/transport/QxTransport.h"

namespace qxipcpr {

class QxIPCProvider;

// A control block: one transport, shared by all providers whose configurations lead to it. They own it
// together with the process-wide list, which holds it for as long as new providers may join.
//
// Lock order: a provider's lock, the list lock, the registration lock, the map lock. None of them is held
// while a provider is called or a running transport is closed.
class QxIPCCB final : public qxtrapi::QxPacketReceiver, public std::enable_shared_from_this<QxIPCCB> {
 public:
  static qx::Mutex& GetListLock();
  static void LockList() QX_ACQUIRES(GetListLock()) { GetListLock().Lock(); }
  static void UnlockList() QX_RELEASES(GetListLock()) { GetListLock().Unlock(); }

  struct QX_LOCK_ATTRIBUTE(scoped_lockable) ListLock {
    ListLock() QX_ACQUIRES(GetListLock()) { LockList(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    ~ListLock() QX_RELEASES() { UnlockList(); }
  };

  // The live control block for a configuration, newly connected if need be, or null. Register with it before
  // leaving the list lock, or it may be released in between; in any case Release it when done.
  static std::shared_ptr<QxIPCCB> GetInstance(const qxtrapi::QxTransportConf& conf)
      QX_REQUIRES(GetListLock());
  // Null is allowed.
  static void Release(const std::shared_ptr<QxIPCCB>& controlBlock);

  ~QxIPCCB() override;
  void OnPacketReceived(qx::ByteSpan packet, qxtrapi::QxTransport& transport) override;
  void OnTransportClosed(qxtrapi::QxTransport& transport, qxtrapi::TransportResult reason) override;

  // The provider's id, which is unique in the process; nothing when the connection is gone.
  std::optional<std::int32_t> RegisterProvider(std::weak_ptr<QxIPCProvider> provider);
  void UnregisterProvider(std::int32_t id);
  std::size_t GetProviderCount() const;
  // Null once closed.
  std::shared_ptr<qxtrapi::QxTransport> GetTransport() const;

  // Takes it off the list and closes it when no provider is registered, and tells whether it did.
  bool CloseIfUnused();

 private:
  using List = std::vector<std::shared_ptr<QxIPCCB>>;
  static List& GetList() QX_REQUIRES(GetListLock());

  bool Init(const qxtrapi::QxTransportConf& conf);
  void Close();
  void Unlist() QX_REQUIRES(GetListLock());
  void ClearProviderMap();

  std::shared_ptr<QxIPCProvider> FindProvider(std::int32_t id) const;
  void TellProvidersOfClosure();

  bool listed_ QX_GUARDED_BY(GetListLock()) = false;

  mutable qx::Mutex registrationLock_;  // serializes registration, unregistration and changes of open_
  std::atomic<bool> open_ = false;
  std::shared_ptr<qxtrapi::QxTransport> transport_ QX_GUARDED_BY(registrationLock_);

  mutable qx::Mutex mapLock_;
  std::map<std::int32_t, std::weak_ptr<QxIPCProvider>> providers_ QX_GUARDED_BY(mapLock_);
};

}  // namespace qxipcpr
