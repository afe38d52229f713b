#include "platform/Entropy.h"

#include <windows.h>

#include <bcrypt.h>

#include <utility>

namespace qx::platform {

bool ReadEntropy(MutableByteSpan out) {
  if (out.empty()) return true;
  return std::in_range<ULONG>(out.size()) &&
         BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace qx::platform
