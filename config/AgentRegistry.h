// What the web agent's installer leaves in the registry.
#pragma once

#include <string>

#include "QxAgentAPI.h"

// Fills `init` from the key of the agent for Microsoft IIS, for the named agent; null or empty takes the
// default agent. QX_SUCCESS, or QX_FAILURE without servers.
int ReadIisAgentRegistry(QxInitDef& init, const char* agentName) noexcept;

namespace qx {

// The path of the host registration file; empty when none is registered.
std::string RegisteredHostFile();

}  // namespace qx
