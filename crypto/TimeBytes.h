#pragma once

#include <array>
#include <climits>
#include <cstdint>

#include "platform/Clock.h"

namespace qx {

// The seconds since 1970, least significant byte first.
inline std::array<std::uint8_t, sizeof(std::int64_t)> TimeBytes() {
  std::array<std::uint8_t, sizeof(std::int64_t)> bytes{};
  std::int64_t seconds = platform::UnixTime();
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(seconds);
    seconds >>= CHAR_BIT;
  }
  return bytes;
}

}  // namespace qx
