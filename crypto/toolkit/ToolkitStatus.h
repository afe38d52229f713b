#pragma once

#include "crypto/CryptoObjects.h"

namespace qx {

// How an algorithm's step went, as opposed to the checks that the objects make around it.
enum class ToolkitStatus { Ok = 0, Failed = 1, InputLength = 525, OutputLength = 536 };

// Whether an item can be read or written over its length.
inline bool IsUsable(const CryptoItem* item) { return item && (item->data || item->length == 0); }

}  // namespace qx

constexpr CryptoResult BsafeMapError(qx::ToolkitStatus status) {
  switch (status) {
    case qx::ToolkitStatus::Ok: return CryptoResult::Success;
    case qx::ToolkitStatus::InputLength: return CryptoResult::BadInputLength;
    case qx::ToolkitStatus::OutputLength: return CryptoResult::OutputTooSmall;
    default: return CryptoResult::Failure;
  }
}
