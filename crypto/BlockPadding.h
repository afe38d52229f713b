// PKCS#5 padding for 8-byte blocks: 1 to 8 bytes, each holding their number.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace qx {

inline constexpr std::size_t kCipherBlockSize = 8;

constexpr std::size_t PaddedSize(std::size_t size) {
  return (size / kCipherBlockSize + 1) * kCipherBlockSize;
}

// `padded` has PaddedSize(size) bytes and starts with the message.
inline void WritePadding(MutableByteSpan padded, std::size_t size) {
  std::ranges::fill(padded.subspan(size), static_cast<std::uint8_t>(padded.size() - size));
}

// The size of the message in one or more whole blocks; nothing when the padding is malformed. The whole last
// block is examined, so the time taken does not tell which byte was wrong.
inline std::optional<std::size_t> UnpaddedSize(ByteSpan padded) {
  const std::size_t count = padded.back();
  std::size_t difference = count - 1 >= kCipherBlockSize;
  for (std::size_t i = 1; i <= kCipherBlockSize; ++i) {
    difference |= (padded[padded.size() - i] ^ count) * (i <= count);
  }
  if (difference != 0) return std::nullopt;
  return padded.size() - count;
}

}  // namespace qx
