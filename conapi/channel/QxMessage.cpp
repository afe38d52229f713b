/*
 * Keeps a response's type in step with its flag, and lets a response point either at outside data
 * or at a copy of its own.
 */
#include "conapi/channel/QxMessage.h"

namespace qxconapi {

QxTransactionResponse::QxTransactionResponse(qx::ByteSpan data, bool flag, std::uint32_t transactionId)
    : QxMessage(data) {
  SetId(transactionId);
  // SetFlagClear takes the opposite sense: a flag of true becomes clear=false, which gives
  // FlaggedResponse.
  SetFlagClear(!flag);
}

QxTransactionResponse::QxTransactionResponse(qx::ByteSpan data, bool flag, const QxTransaction& transaction)
    : QxTransactionResponse(data, flag, transaction.GetId()) {
  transaction_ = &transaction;
}

void QxTransactionResponse::CopyData(qx::ByteSpan data) {
  ownData_ = qx::Bytes(data.begin(), data.end());
  ownsData_ = true;
  // Set last, as replacing ownData_ can free the bytes that the span pointed at.
  SetData(ownData_);
}

bool QxTransactionResponse::SetFlagClear(bool clear) {
  flag_ = !clear;
  SetType(flag_ ? MessageType::FlaggedResponse : MessageType::Response);
  return flag_;
}

QxTransaction::QxTransaction(qx::ByteSpan data, std::uint32_t timeout) : QxMessage(data), timeout_(timeout) {
  SetType(MessageType::Transaction);
}

}  // namespace qxconapi
