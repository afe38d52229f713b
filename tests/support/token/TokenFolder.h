// Where this system's test token keeps its content.
#pragma once

#include <string>

#include "tests/support/Helpers.h"

namespace qx::test {

// The token's module finds the folder through this variable, which is to be set to TokenLocation.
extern const char* const kTokenLocationVariable;
std::string TokenLocation(const TempDir& folder);

// Needs the variable set. Throws when it fails.
void MakeEmptyToken(const TempDir& folder, const std::string& label, const std::string& passphrase);

}  // namespace qx::test
