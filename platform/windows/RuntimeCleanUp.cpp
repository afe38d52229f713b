// Part of every DLL. The compiler's runtime is linked into each, and does not expect to be unloaded: it would
// leave its 71 KB reserve for exceptions behind, and a slot of thread-local storage. A process has 1088 of
// those, and the runtime aborts it when they are used up.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/Module.h"

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

// The runtime keeps its slot to itself, so the linker routes its one call of TlsAlloc through here.
using TlsAllocFunction = DWORD(WINAPI*)();
extern TlsAllocFunction realTlsAlloc __asm__("__real___imp_TlsAlloc");
extern TlsAllocFunction wrappedTlsAlloc __asm__("__wrap___imp_TlsAlloc");

namespace {

std::atomic<DWORD> runtimeSlot = TLS_OUT_OF_INDEXES;

DWORD WINAPI TakeRuntimeSlot() { return runtimeSlot = realTlsAlloc(); }

void ReleaseRuntime() {
  if (!qx::platform::ThisModuleIsUnloading()) return;
  __gnu_cxx::__freeres();
  if (runtimeSlot != TLS_OUT_OF_INDEXES) TlsFree(runtimeSlot);
}

// The first handler to be registered runs after every destructor of the DLL.
constexpr int kBeforeAllConstructors = 101;
[[gnu::constructor(kBeforeAllConstructors)]] void ReleaseRuntimeAtUnload() { std::atexit(ReleaseRuntime); }

}  // namespace

constinit TlsAllocFunction wrappedTlsAlloc = TakeRuntimeSlot;
