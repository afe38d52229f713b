#include "platform/SecretEnvironment.h"

#include <cstdlib>

namespace qx::platform {

std::optional<SecretString> TakeFromEnvironment(const char* name) {
  // The text itself is the host's and may be read-only, so it cannot be wiped.
  const char* text = std::getenv(name);
  if (!text) return std::nullopt;
  SecretString secret(text);
  unsetenv(name);
  return secret;
}

}  // namespace qx::platform
