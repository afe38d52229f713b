#include "tests/support/token/Backend.h"

#include <dlfcn.h>

namespace qx::test {

// SoftHSM2 is never unloaded, as in a host that has loaded it for its own use: whatever pointers it is left
// with, it still has at exit.
const CK_FUNCTION_LIST* TokenBackend() {
  void* softHsm = dlopen(QX_SOFTHSM_MODULE, RTLD_NOW | RTLD_LOCAL);
  const auto getFunctionList =
      reinterpret_cast<CK_C_GetFunctionList>(softHsm ? dlsym(softHsm, "C_GetFunctionList") : nullptr);
  CK_FUNCTION_LIST* functions = nullptr;
  if (getFunctionList) getFunctionList(&functions);
  return functions;
}

}  // namespace qx::test
