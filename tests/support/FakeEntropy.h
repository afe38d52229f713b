#pragma once

#include <functional>

#include "base/Bytes.h"

namespace qx::test {

// While one exists, the library draws its entropy from here, on every thread. Otherwise it is really random.
class FakeEntropy {
 public:
  // Fills the bytes, or returns false to play a system that has no entropy to give.
  using Source = std::function<bool(MutableByteSpan)>;

  explicit FakeEntropy(Source source);
  explicit FakeEntropy(std::uint8_t everyByte);
  FakeEntropy(const FakeEntropy&) = delete;
  FakeEntropy& operator=(const FakeEntropy&) = delete;
  ~FakeEntropy();
};

}  // namespace qx::test
