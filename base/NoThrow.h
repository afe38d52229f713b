// The fence at every exported function and every thread: no exception reaches the host.
#pragma once

namespace qx {

// The body's result, or `failure` when it throws.
template <typename Result, typename Body>
Result NoThrow(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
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
