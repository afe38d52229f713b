#include "tests/robustness/HostProbes.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

namespace qx::test {

bool IsLoaded(const std::string& libraryPath) {
  void* library = dlopen(libraryPath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// A sanitizer has a heap of its own, and AddressSanitizer searches that for leaks when the process ends.
std::size_t HeapBytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

unsigned long NextThreadLocalSlot() {
  pthread_key_t key = 0;
  if (pthread_key_create(&key, nullptr) == 0) pthread_key_delete(key);
  return key;
}

}  // namespace qx::test
