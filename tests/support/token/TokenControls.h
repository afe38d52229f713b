#pragma once

#include <array>
#include <atomic>

namespace qx::test {

// Lives in the test module. Change it only while no call of the module is running.
struct TokenControls {
  std::array<char, 32> failingFunction{};
  unsigned long failure = 0;
  bool hardware = true;
  bool writeProtected = false;
  // Called on the calling thread with true before the module calls the token behind it, and with false after:
  // a test heap that refuses allocations must pass over the token's own, which it may not survive.
  void (*aroundBackend)(bool inside) = nullptr;

  // What the module has seen.
  std::atomic<bool> initialized{false};
  std::atomic<int> openSessions{0};
  std::atomic<unsigned long> lastSession{0};  // the handle that the latest C_OpenSession gave
};

}  // namespace qx::test

extern "C" qx::test::TokenControls* QxTestTokenControls();
