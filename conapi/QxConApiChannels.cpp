// Channels for programs written in C: opaque handles, plain records and callbacks.
#include <atomic>
#include <memory>
#include <optional>

#include "QxConApi.h"
#include "base/NoThrow.h"
#include "conapi/HandedOutRecords.h"
#include "conapi/QxTrace.h"
#include "conapi/channel/QxChannelImpl.h"

using namespace qx::conapi;
using qxconapi::QxChannel;
using Result = qxconapi::ChannelResult;

class Qx_ConApi_Receiver final : public qxconapi::QxMessageReceiver {
 public:
  explicit Qx_ConApi_Receiver(const QxConApiCallbacks& callbacks) : callbacks_(callbacks) {}

  void OnMessage(const qxconapi::QxMessage& message, QxChannel& channel) override {
    if (!callbacks_.fMessageReceived) return Drop("incoming message", "fMessageReceived");
    callbacks_.fMessageReceived(HandleOf(channel), NewBuffer(message.GetData()));
  }

  void OnTransaction(const qxconapi::QxTransaction& transaction, QxChannel& channel) override {
    if (!callbacks_.fTransactionReceived) return Drop("incoming transaction", "fTransactionReceived");
    callbacks_.fTransactionReceived(HandleOf(channel), transaction.GetId(),
                                    NewTransaction(transaction.GetData(), transaction.GetTimeout()));
  }

  void OnChannelClosed(QxChannel& channel, Result reason) override {
    if (!callbacks_.fChannelClosed) return Drop("closed channel", "fChannelClosed");
    callbacks_.fChannelClosed(HandleOf(channel), static_cast<std::int32_t>(reason));
  }

 private:
  static QxConApiChannelHandle* HandleOf(const QxChannel& channel) {
    return static_cast<QxConApiChannelHandle*>(channel.GetUserData());
  }

  static void Drop(const char* event, const char* callback) {
    QxTrace_Format(kConApiTrace.receiving, "Cannot notify about %s, %s is NULL.", event, callback);
  }

  const QxConApiCallbacks callbacks_;
};

// The receiver is part of the handle, and the channel holds the receiver while it calls it. So the handle
// that a callback was given stays whole until the callback returns, even if the channel is closed meanwhile.
struct QxConApiChannelHandle {
  const std::shared_ptr<QxChannelImpl> channel = QxChannelImpl::Create();
  std::optional<Qx_ConApi_Receiver> receiver;
  std::shared_ptr<QxConApiChannelHandle> programsShare;  // dropped by the one call that sets `closing`
  std::atomic<bool> closing = false;
};

namespace {

bool Qx_ConApi_IsValidHandle(const QxConApiChannelHandle* handle) { return handle && handle->channel; }

bool CheckHandle(const QxConApiChannelHandle* handle, const char* action) {
  if (Qx_ConApi_IsValidHandle(handle)) return true;
  QxTrace_Format(kConApiTrace.error,
                 "Channel; cannot %s - the specified channel"
                 "                                 handle is invalid.",
                 action);
  return false;
}

template <typename Body>
bool Report(std::int32_t* code, Body body) {
  const Result result = qx::NoThrow(Result::Failure, body);
  if (code) *code = static_cast<std::int32_t>(result);
  return result == Result::Ok;
}

// Runs `send` with the channel and the bytes of `buffer`, once both have been checked.
template <typename Send>
bool SendBuffer(QxConApiChannelHandle* handle, const char* action, const QxConApiBuffer* buffer,
                std::int32_t* code, Send send) {
  return Report(code, [&] {
    if (!CheckHandle(handle, action)) return Result::Failure;
    if (!buffer || buffer->length < 0 || (!buffer->data && buffer->length > 0)) return Result::Failure;
    // A send that fails calls fChannelClosed, which may release the handle.
    const std::shared_ptr<QxChannelImpl> channel = handle->channel;
    return send(*channel, qx::AsBytes(buffer->data, buffer->length));
  });
}

Result OpenChannel(QxConApiChannelHandle*& out, const char* serviceName, const QxConApiCallbacks* callbacks) {
  out = nullptr;
  const auto handle = std::make_shared<QxConApiChannelHandle>();
  QxChannel::Receiver receiver;
  if (callbacks) {
    receiver = std::shared_ptr<qxconapi::QxMessageReceiver>(handle, &handle->receiver.emplace(*callbacks));
  }

  // A callback can run, and even close the channel, before Init has returned: the handle is complete first.
  handle->channel->SetUserData(handle.get());
  handle->programsShare = handle;
  out = handle.get();
  const Result result =
      qx::NoThrow(Result::Failure, [&] { return handle->channel->Init(serviceName, receiver); });
  // Once Init has let the receiver in, a callback may close the channel, and the handle then goes with this
  // call. This is where the program learns of that; a close that comes later finds the handle handed out.
  if (result == Result::Ok && !handle->closing) return Result::Ok;
  out = nullptr;
  if (!handle->closing.exchange(true)) handle->programsShare.reset();
  return result == Result::Ok ? Result::Closed : result;
}

}  // namespace

bool Qx_ConApi_CreateChannel(QxConApiChannelHandle** channel, const char* serviceName,
                             const QxConApiCallbacks* callbacks, std::int32_t* code) {
  return Report(code,
                [&] { return channel ? OpenChannel(*channel, serviceName, callbacks) : Result::Failure; });
}

void Qx_ConApi_CloseChannel(QxConApiChannelHandle* channel) {
  // A callback may ask for what another thread, which is waiting for that callback, is already doing.
  if (!CheckHandle(channel, "close") || channel->closing.exchange(true)) return;
  const auto handle = std::move(channel->programsShare);
  qx::NoThrow([&] { handle->channel->Close(); });
}

bool Qx_ConApi_SendMessage(QxConApiChannelHandle* channel, const QxConApiBuffer* message,
                           std::int32_t* code) {
  return SendBuffer(channel, "send the message", message, code, [](QxChannel& open, qx::ByteSpan data) {
    return open.SendMessage(qxconapi::QxMessage(data));
  });
}

QxConApiTransactionResult* Qx_ConApi_ExecuteTransaction(QxConApiChannelHandle* channel,
                                                        const QxConApiTransaction* transaction,
                                                        std::int32_t* code) {
  QxConApiTransactionResult* answer = nullptr;
  const auto execute = [&](QxChannel& open, qx::ByteSpan data) {
    qxconapi::QxTransaction request(data, transaction->timeout);
    const Result result = open.ExecuteTransaction(request);
    const qxconapi::QxTransactionResponse& response = request.GetResponse();
    if (result == Result::Ok) answer = NewTransactionResult(response.GetData(), response.GetFlag());
    return result;
  };
  SendBuffer(channel, "execute transaction", transaction ? transaction->buffer : nullptr, code, execute);
  return answer;
}

bool Qx_ConApi_SendResponse(QxConApiChannelHandle* channel, std::uint32_t transactionId,
                            const QxConApiTransactionResult* response, std::int32_t* code) {
  const auto respond = [&](QxChannel& open, qx::ByteSpan data) {
    return open.SendMessage(qxconapi::QxTransactionResponse(data, response->flag != 0, transactionId));
  };
  return SendBuffer(channel, "send response", response ? response->buffer : nullptr, code, respond);
}

bool Qx_ConApi_RegisterReceiver(QxConApiChannelHandle* channel, const QxConApiCallbacks* /*callbacks*/,
                                std::int32_t* code) {
  return Report(code,
                [&] { return CheckHandle(channel, "register receiver") ? Result::Ok : Result::Failure; });
}

void Qx_ConApi_UnregisterReceiver(QxConApiChannelHandle* channel) {
  CheckHandle(channel, "unregister receiver");
}

void Qx_ConApi_FreeTransactionResult(QxConApiChannelHandle* /*channel*/, void* record) { FreeRecord(record); }

void Qx_ConApi_FreeBuffer(QxConApiChannelHandle* /*channel*/, QxConApiBuffer* buffer) { FreeBuffer(buffer); }
