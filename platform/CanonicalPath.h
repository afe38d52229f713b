#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qx::platform {

// The longest path, on either system, that is made canonical or comes of it.
inline constexpr std::size_t kMaxPathLength = 259;

// The absolute path of an existing file. On Windows it has long names and is in lower case; on Linux it keeps
// its letter case and passes through no symbolic link.
std::optional<std::string> CanonicalPath(const std::string& path);

}  // namespace qx::platform
