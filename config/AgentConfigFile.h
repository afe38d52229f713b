// The file that holds one agent's names, secret, servers and settings. The library never writes it.
#pragma once

#include <string_view>

#include "QxAgentAPI.h"

// Fills `init` for the named agent; null or empty takes the file's default agent. QX_SUCCESS, or QX_FAILURE
// without servers.
int ReadAgentConfigFile(QxInitDef& init, const char* agentName, const char* path) noexcept;

namespace qx {

// The same from the file's text, into a cleared `init`.
bool ParseAgentConfig(std::string_view text, std::string_view agentName, QxInitDef& init);

}  // namespace qx
