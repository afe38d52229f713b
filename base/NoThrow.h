// The fence at every exported function and every thread: no exception reaches the host.
#pragma once

namespace qx {

// Within a handler: whether what it caught is a lack of memory. Not inline, because MinGW exports the type
// information of what a handler inside an exported function names.
bool CaughtLackOfMemory() noexcept;

// The body's result, or `failure` when it throws.
template <typename Result, typename Body>
Result NoThrow(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// The same, for a caller that must not blame a lack of memory on somebody else: sets `outOfMemory` when that
// is what the body threw, and leaves it alone otherwise.
template <typename Result, typename Body>
Result NoThrow(Result failure, bool& outOfMemory, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (CaughtLackOfMemory()) outOfMemory = true;
    return failure;
  }
}

// For work that has no result and may be given up. Tells whether the body ran to its end.
template <typename Body>
bool NoThrow(Body&& body) noexcept {
  return NoThrow(false, [&] {
    body();
    return true;
  });
}

}  // namespace qx
