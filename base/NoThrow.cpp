#include "base/NoThrow.h"

#include <new>

namespace qx {

bool CaughtLackOfMemory() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qx
