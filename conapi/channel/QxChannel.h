// The top layer of the connection API: messages and transactions to one service. Ownership is as
// QxTransport.h describes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QxConApi.h"
#include "conapi/channel/QxMessage.h"
#include "conapi/ipc/QxChannelProvider.h"

namespace qxconapi {

enum class ChannelResult : std::int32_t {
  Ok = QX_CONAPI_SUCCESS,
  NoConfiguration = QX_CONAPI_UNKNOWN_SERVICE,
  ProviderFailed = QX_CONAPI_CONNECT_FAILED,
  Closed = QX_CONAPI_CLOSED,
  TimedOut = QX_CONAPI_TIMED_OUT,
  Failure = QX_CONAPI_FAILURE,
  NotInitialized = QX_CONAPI_NOT_INITIALIZED,
};

class QxChannel;

// Called with no lock held, on the threads that QxPacketReceiver names. What it is given lives only during
// the call. It may do anything with any channel except execute a transaction, whose response might need its
// thread.
class QxMessageReceiver {
 public:
  virtual void OnMessage(const QxMessage& message, QxChannel& channel) = 0;
  // Answer, now or later, by sending a QxTransactionResponse.
  virtual void OnTransaction(const QxTransaction& transaction, QxChannel& channel) = 0;
  // The connection is lost. The channel's owner still has to close it.
  virtual void OnChannelClosed(QxChannel& channel, ChannelResult reason) = 0;
  virtual ~QxMessageReceiver() = default;
};

// Any thread may call any operation.
class QxChannel {
 public:
  using Receiver = std::weak_ptr<QxMessageReceiver>;
  using ProviderConf = qxconspi::QxChannelProviderConf;

  // It is the configuration's own type that picks the provider.
  virtual ChannelResult Init(const char* serviceName, std::int32_t providerType, const ProviderConf* conf,
                             Receiver receiver) = 0;
  virtual ChannelResult Init(const char* serviceName, std::int32_t providerType,
                             const ProviderConf* conf) = 0;
  // These two find the configuration in the service registry.
  virtual ChannelResult Init(const char* serviceName, Receiver receiver) = 0;
  virtual ChannelResult Init(const char* serviceName) = 0;
  // Final. Cancels the transactions that wait. When it returns, no call of the receiver starts any more, and
  // none is running on another thread unless that is itself waiting in a Close for this one.
  virtual void Close() = 0;
  virtual ChannelResult SendMessage(const QxMessage& message) = 0;
  // After Ok the transaction holds its response.
  virtual ChannelResult ExecuteTransaction(QxTransaction& transaction) = 0;
  virtual ChannelResult RegisterReceiver(Receiver receiver) = 0;
  virtual void UnregisterReceiver() = 0;
  // Null before Init and after Close.
  virtual std::shared_ptr<qxconspi::QxChannelProvider> GetProvider() const = 0;
  virtual ~QxChannel() = default;

  void SetUserData(void* userData) { userData_ = userData; }
  void* GetUserData() const { return userData_; }

 private:
  std::atomic<void*> userData_ = nullptr;
};

}  // namespace qxconapi
