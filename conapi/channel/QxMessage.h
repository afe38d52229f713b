// What travels over a channel. A message only points at its data, which has to outlive it; a span without a
// pointer means that there is none.
#pragma once

#include <cstdint>

#include "base/Bytes.h"
#include "conapi/PacketHeaders.h"

namespace qxconapi {

using qx::conapi::MessageType;

class QxMessage {
 public:
  explicit QxMessage(qx::ByteSpan data) : data_(data) {}
  QxMessage(const QxMessage&) = delete;
  QxMessage& operator=(const QxMessage&) = delete;
  virtual ~QxMessage() = default;

  std::uint32_t GetId() const { return id_; }
  qx::ByteSpan GetData() const { return data_; }
  std::size_t GetLength() const { return data_.size(); }
  MessageType GetType() const { return type_; }

  void SetId(std::uint32_t id) { id_ = id; }
  void SetType(MessageType type) { type_ = type; }

 protected:
  void SetData(qx::ByteSpan data) { data_ = data; }

 private:
  std::uint32_t id_ = 0;
  qx::ByteSpan data_;
  MessageType type_ = MessageType::OneWay;
};

class QxTransaction;

class QxTransactionResponse : public QxMessage {
 public:
  QxTransactionResponse(qx::ByteSpan data, bool flag, std::uint32_t transactionId);
  QxTransactionResponse(qx::ByteSpan data, bool flag, const QxTransaction& transaction);

  // Points the response at a copy of its own.
  void CopyData(qx::ByteSpan data);
  bool OwnsData() const { return ownsData_; }

  // The type follows the flag.
  bool GetFlag() const { return flag_; }
  bool IsFlagClear() const { return !flag_; }
  // Returns the new flag.
  bool SetFlagClear(bool clear);

  // Null unless the response was made from it.
  const QxTransaction* GetTransaction() const { return transaction_; }

 private:
  bool flag_ = false;
  const QxTransaction* transaction_ = nullptr;
  bool ownsData_ = false;
  qx::Bytes ownData_;
};

// While a transaction is being executed, its waiter's lock guards its state, its result and its response.
class QxTransaction : public QxMessage {
 public:
  enum class State : std::uint8_t { New = 1, Waiting = 2, Done = 3 };
  enum class Result : std::uint8_t { Answered = 1, TimedOut = 2, Cancelled = 3 };

  // The time-out is in milliseconds, and 0 for none.
  QxTransaction(qx::ByteSpan data, std::uint32_t timeout);

  std::uint32_t GetTimeout() const { return timeout_; }
  QxTransactionResponse& GetResponse() { return response_; }
  State GetState() const { return state_; }
  Result GetResult() const { return result_; }

  void SetState(State state) { state_ = state; }
  void SetResult(Result result) { result_ = result; }

 private:
  std::uint32_t timeout_;
  QxTransactionResponse response_{{}, false, 0};
  State state_ = State::New;
  Result result_ = Result::Answered;
};

}  // namespace qxconapi
