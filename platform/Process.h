// The host process: who is running, and in what environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx::platform {

// As the system's own tools show them; never 0.
std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

// Windows ends all other threads of an exiting process, wherever they stand, before it runs the destructors
// of its libraries. True from then on; never on Linux.
bool OtherThreadsAreGone();

// The system's code for the calling thread's last failed call.
int LastSystemError();

// Nothing when the variable is not set.
std::optional<std::string> ReadEnvironment(const char* name);

}  // namespace qx::platform
