#include "platform/CanonicalPath.h"

#include <climits>
#include <cstdlib>

#include "base/Text.h"

namespace qx::platform {

std::optional<std::string> CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved) || TextOf(resolved).size() > kMaxPathLength) return std::nullopt;
  return resolved;
}

}  // namespace qx::platform
