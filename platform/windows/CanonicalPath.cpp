#include "platform/CanonicalPath.h"

#include <windows.h>

#include "base/Text.h"

namespace qx::platform {
namespace {

// Both path calls answer 0 for a failure, and the size they need for a buffer that is too small.
bool Fits(DWORD length) { return length != 0 && length <= kMaxPathLength; }

}  // namespace

std::optional<std::string> CanonicalPath(const std::string& path) {
  char longForm[kMaxPathLength + 1];
  char absolute[kMaxPathLength + 1];
  if (!Fits(GetLongPathNameA(path.c_str(), longForm, sizeof longForm)) ||
      !Fits(GetFullPathNameA(longForm, sizeof absolute, absolute, nullptr))) {
    return std::nullopt;
  }
  return ToLower(absolute);
}

}  // namespace qx::platform
