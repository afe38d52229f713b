// What a host asks the system, to learn whether a library has left anything behind.
#pragma once

#include <cstddef>
#include <string>

namespace qx::test {

bool IsLoaded(const std::string& libraryPath);

// What the process has taken from malloc and its kin, and not given back.
std::size_t HeapBytesInUse();

// The number that the next slot of thread-local storage would get. A process has only about a thousand.
unsigned long NextThreadLocalSlot();

}  // namespace qx::test
