// The records that the C API hands to a program, each with its own copy of the data. A maker that throws
// leaves nothing allocated.
#pragma once

#include <cstdint>

#include "QxConApi.h"
#include "base/Bytes.h"

namespace qx::conapi {

QxConApiBuffer* NewBuffer(ByteSpan data);
QxConApiTransaction* NewTransaction(ByteSpan data, std::uint32_t timeout);
QxConApiTransactionResult* NewTransactionResult(ByteSpan data, bool flag);

// Null is allowed. The second takes a transaction or a transaction result.
void FreeBuffer(QxConApiBuffer* buffer);
void FreeRecord(void* record);

}  // namespace qx::conapi
