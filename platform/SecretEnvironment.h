#pragma once

#include <optional>

#include "base/Secret.h"

namespace qx::platform {

// Reads a variable that holds a secret and removes it from the environment, so that no child process inherits
// it. Nothing when it is not set.
std::optional<SecretString> TakeFromEnvironment(const char* name);

}  // namespace qx::platform
