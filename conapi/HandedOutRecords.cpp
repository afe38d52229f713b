/*
 * Builds heap records that leave as raw pointers, and frees them again. Each maker holds its
 * allocations in smart pointers until nothing more can throw, then releases them to the caller.
 */
#include "conapi/HandedOutRecords.h"

#include <algorithm>
#include <memory>

namespace qx::conapi {
namespace {

// One call releases both kinds, so they are allocated as one type. Both begin with their buffer.
union Record {
  QxConApiTransaction transaction;
  QxConApiTransactionResult result;
};

}  // namespace

QxConApiBuffer* NewBuffer(ByteSpan data) {
  std::unique_ptr<std::uint8_t[]> copy;
  // Empty data allocates nothing, so the record holds a null pointer and length 0.
  if (!data.empty()) copy = std::make_unique_for_overwrite<std::uint8_t[]>(data.size());
  std::ranges::copy(data, copy.get());
  auto buffer = std::make_unique<QxConApiBuffer>();
  *buffer = {copy.release(), static_cast<std::int32_t>(data.size())};
  return buffer.release();
}

QxConApiTransaction* NewTransaction(ByteSpan data, std::uint32_t timeout) {
  auto record = std::make_unique<Record>();
  // If NewBuffer throws here, `record` still owns the outer allocation and frees it.
  record->transaction = {NewBuffer(data), timeout};
  return &record.release()->transaction;
}

QxConApiTransactionResult* NewTransactionResult(ByteSpan data, bool flag) {
  auto record = std::make_unique<Record>();
  record->result = {NewBuffer(data), flag};
  return &record.release()->result;
}

void FreeBuffer(QxConApiBuffer* buffer) {
  // The cast restores the element type that NewBuffer allocated, which delete[] needs.
  if (buffer) delete[] static_cast<std::uint8_t*>(buffer->data);
  delete buffer;
}

void FreeRecord(void* record) {
  const std::unique_ptr<Record> owned(static_cast<Record*>(record));
  // Reading through `result` serves a transaction too, since the buffer pointer comes first in
  // both.
  if (owned) FreeBuffer(owned->result.buffer);
}

}  // namespace qx::conapi
