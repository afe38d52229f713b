// This machine's name. Tests that need it to resolve link their own implementation of this header.
#pragma once

#include <span>

namespace qx::platform {

// Stores the name with its NUL; false when it cannot be had or does not fit.
[[nodiscard]] bool GetLocalHostName(std::span<char> name);

}  // namespace qx::platform
