// Configuration objects, which a policy server sends as properties of the form "name=value".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QxAgentAPI.h"

namespace qx {

// One "name=value" for each value of a property that has several, which the byte 0x03 separates. Empty for
// any other text, which stands as it is.
std::vector<std::string> SplitPropertyValues(std::string_view property);

// Gives `init` the servers that a host configuration object's records describe, and the failover setting if
// they hold one. False, with init.servers untouched, when they name no server or one that does not fit.
bool ApplyHostConfigObject(std::span<const QxAttribute> records, QxInitDef& init);

}  // namespace qx
