#include "tests/support/FakeEntropy.h"

#include <algorithm>
#include <random>

#include "platform/Entropy.h"

namespace qx::test {
namespace {

FakeEntropy::Source replacement;  // changed only while no other thread draws

}  // namespace

FakeEntropy::FakeEntropy(Source source) { replacement = std::move(source); }

FakeEntropy::FakeEntropy(std::uint8_t everyByte)
    : FakeEntropy([everyByte](MutableByteSpan out) {
        std::ranges::fill(out, everyByte);
        return true;
      }) {}

FakeEntropy::~FakeEntropy() { replacement = nullptr; }

}  // namespace qx::test

bool qx::platform::ReadEntropy(MutableByteSpan out) {
  if (test::replacement) return test::replacement(out);
  std::random_device device;
  for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(device());
  return true;
}
