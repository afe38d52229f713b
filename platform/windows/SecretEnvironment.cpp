#include "platform/SecretEnvironment.h"

#include <windows.h>

#include <cstdlib>

namespace qx::platform {

std::optional<SecretString> TakeFromEnvironment(const char* name) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  SecretString secret(size, '\0');
  const DWORD length = GetEnvironmentVariableA(name, secret.data(), size);
  secret.resize(length < size ? length : 0);
  // The C runtime keeps a copy of the environment beside the system's.
  _putenv_s(name, "");
  SetEnvironmentVariableA(name, nullptr);
  return secret;
}

}  // namespace qx::platform
