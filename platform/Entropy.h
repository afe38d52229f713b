// The library's only source of randomness. Test programs link their own implementation of this header.
#pragma once

#include "base/Bytes.h"

namespace qx::platform {

// Fills `out` from the operating system's generator. After a failure nothing in `out` may be used.
[[nodiscard]] bool ReadEntropy(MutableByteSpan out);

}  // namespace qx::platform
