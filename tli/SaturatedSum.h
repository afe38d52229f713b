#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qx {

// Sizes come from callers and peers, so their sums stop at the ends of the range instead of wrapping.
constexpr std::int32_t SaturatedSum(std::int32_t a, std::int32_t b) {
  using Limits = std::numeric_limits<std::int32_t>;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{a} + b, Limits::min(), Limits::max()));
}

}  // namespace qx
