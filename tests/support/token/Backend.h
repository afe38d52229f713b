#pragma once

// The test module defines the function that this header would otherwise import.
#define CRYPTOKI_EXPORTS
#include <p11-kit/pkcs11.h>

namespace qx::test {

// The token behind the test module; null when there is none to be had.
const CK_FUNCTION_LIST* TokenBackend();

}  // namespace qx::test
