// The layer between a channel and a connection that it shares with others. Ownership is as QxTransport.h
// describes it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Bytes.h"
#include "conapi/settings/QxProviderConf.h"
#include "conapi/transport/QxTransport.h"

namespace qxconspi {

enum class ProviderResult : std::int32_t {
  Ok = 0,
  Closed = -1,
  WrongType = -3,
  NoConnection = -4,
  NotInitialized = -5,
  SendFailed = -6,
};

class QxChannelProvider;

// Called with no lock held, on the threads that QxPacketReceiver names.
class QxProviderPacketReceiver {
 public:
  virtual ~QxProviderPacketReceiver() = default;
  // The packet follows the provider's header, and is valid during the call.
  virtual void OnPacketReceived(qx::ByteSpan packet, QxChannelProvider& provider) = 0;
  // The connection is lost. The provider's owner still has to close it.
  virtual void OnProviderClosed(QxChannelProvider& provider, ProviderResult reason) = 0;
};

// Any thread may call any operation, from within the receiver's calls too.
class QxChannelProvider {
 public:
  // Null for a type that has no provider.
  static std::shared_ptr<QxChannelProvider> Create(const QxChannelProviderConf& conf);
  // Closes the provider, if there is one, and lets go of it.
  static void Destroy(std::shared_ptr<QxChannelProvider>& provider);

  // Does not close.
  virtual ~QxChannelProvider() = default;
  virtual ProviderResult Init(const QxChannelProviderConf& conf,
                              std::weak_ptr<QxProviderPacketReceiver> receiver) = 0;
  virtual ProviderResult Init(const QxChannelProviderConf& conf) = 0;
  // Final. The last provider of a connection closes that too, and waits for its receiver thread.
  virtual void Close() = 0;
  // Sends the `length` bytes at `offset`, and may write headers over the bytes before them.
  virtual ProviderResult SendPacket(qx::MutableByteSpan buffer, std::uint32_t offset,
                                    std::uint32_t length) = 0;
  virtual ProviderResult RegisterReceiver(std::weak_ptr<QxProviderPacketReceiver> receiver) = 0;
  virtual void UnregisterReceiver() = 0;
  // It no longer changes once Init has succeeded.
  virtual const QxChannelProviderConf& GetConf() const = 0;
  // Null before Init and after Close.
  virtual std::shared_ptr<qxtrapi::QxTransport> GetTransport() const = 0;
};

}  // namespace qxconspi
