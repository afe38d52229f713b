#pragma once

#include <span>
#include <string_view>

#include "config/StoredSecret.h"

namespace qx {

// Masks a whole secret field with the digest of the agent's host name, or takes that mask off again. This
// keeps the secret from standing in memory as text between handshakes; it is no encryption.
void ToggleSecretMask(std::span<char, kSharedSecretSize> secret, std::string_view agentHostName);

}  // namespace qx
