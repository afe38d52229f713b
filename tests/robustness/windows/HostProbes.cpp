#include "tests/robustness/HostProbes.h"

#include <windows.h>

#include <array>
#include <span>

namespace qx::test {

bool IsLoaded(const std::string& libraryPath) { return GetModuleHandleA(libraryPath.c_str()) != nullptr; }

std::size_t HeapBytesInUse() {
  std::array<HANDLE, 64> heaps;
  std::size_t bytes = 0;
  for (const HANDLE heap : std::span(heaps).first(GetProcessHeaps(heaps.size(), heaps.data()))) {
    HeapLock(heap);
    for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return bytes;
}

unsigned long NextThreadLocalSlot() {
  const DWORD slot = TlsAlloc();
  TlsFree(slot);
  return slot;
}

}  // namespace qx::test
