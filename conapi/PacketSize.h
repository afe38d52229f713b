#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qx::conapi {

// Each layer adds its header to the configured packet sizes. A size beyond 32 bits becomes the nearest one
// within them, and so keeps its sign, which has a meaning of its own.
constexpr std::int32_t ToPacketSize(std::int64_t size) {
  using Limits = std::numeric_limits<std::int32_t>;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(size, Limits::min(), Limits::max()));
}

// A maximum below 1 means that there is none, and stays as it is.
constexpr std::int32_t MaximumWithHeader(std::int64_t maximum, std::uint32_t headerSize) {
  return ToPacketSize(maximum > 0 ? maximum + headerSize : maximum);
}

}  // namespace qx::conapi
