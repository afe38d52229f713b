#include "base/NoThrow.h"

#include <new>

namespace qx {

void MemoryWatch::NoteCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    NoteShortage();
  } catch (...) {
    // Any other failure is not for lack of memory.
  }
}

}  // namespace qx
