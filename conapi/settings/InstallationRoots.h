// Where the connection API looks for its files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Process.h"

namespace qx::conapi {

// The environment variables that name the roots, in order of precedence.
inline constexpr const char* kInstallationRoots[] = {"ORAX_PS_ROOT", "ORAX_WA_ROOT"};

// Nothing when the variable is not set.
inline std::optional<std::string> ConfigPathUnder(const char* root, std::string_view fileName) {
  std::optional<std::string> path = platform::ReadEnvironment(root);
  if (path) path->append("/config/").append(fileName);
  return path;
}

}  // namespace qx::conapi
