#include "platform/Process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qx::platform {

std::uint32_t CurrentProcessId() { return getpid(); }

std::uint32_t CurrentThreadId() { return gettid(); }

bool OtherThreadsAreGone() { return false; }

int LastSystemError() { return errno; }

std::optional<std::string> ReadEnvironment(const char* name) {
  // The variables name files to read and write, which is not for the caller of a set-uid program to choose.
  const char* value = secure_getenv(name);
  if (!value) return std::nullopt;
  return value;
}

}  // namespace qx::platform
