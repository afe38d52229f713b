#include "tests/robustness/WatchedHeap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace qx::test {
namespace {

// Relaxed: a counter that ordered the threads would hide their races from the sanitizer.
std::atomic<long> liveBlocks = 0;
thread_local Shortage* imposed = nullptr;
thread_local int passedOver = 0;  // how deep the thread is in code that PassOver spares

void* Allocate(std::size_t size) noexcept {
  void* block = imposed && passedOver == 0 && imposed->Refuses() ? nullptr : std::malloc(size > 0 ? size : 1);
  if (block) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* AllocateOrThrow(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}

void Release(void* block) noexcept {
  if (block) liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

long LiveBlocks() { return liveBlocks; }

void Shortage::Impose(Shortage* shortage) { imposed = shortage; }

void Shortage::PassOver(bool inside) { passedOver += inside ? 1 : -1; }

}  // namespace qx::test

void* operator new(std::size_t size) { return qx::test::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return qx::test::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return qx::test::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return qx::test::Allocate(size); }

void operator delete(void* block) noexcept { qx::test::Release(block); }
void operator delete[](void* block) noexcept { qx::test::Release(block); }
void operator delete(void* block, std::size_t) noexcept { qx::test::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { qx::test::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { qx::test::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { qx::test::Release(block); }
