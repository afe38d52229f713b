// MinGW emulates thread_local with memory that an unload leaks. Fiber-local storage releases the blocks both
// when a thread ends and when the slot is given up.
#include "platform/ThreadBlock.h"

#include <windows.h>

namespace qx::platform {
namespace {

DWORD slot = FLS_OUT_OF_INDEXES;

void WINAPI ReleaseBlock(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

[[gnu::constructor]] void TakeSlot() { slot = FlsAlloc(ReleaseBlock); }

[[gnu::destructor]] void GiveUpSlot() {
  if (slot != FLS_OUT_OF_INDEXES) FlsFree(slot);
  slot = FLS_OUT_OF_INDEXES;
}

}  // namespace

void* ThreadBlock() noexcept {
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  if (void* block = FlsGetValue(slot)) return block;

  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kThreadBlockSize);
  if (block && FlsSetValue(slot, block)) return block;
  ReleaseBlock(block);
  return nullptr;
}

}  // namespace qx::platform
