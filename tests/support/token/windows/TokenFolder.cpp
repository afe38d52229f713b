#include "tests/support/token/TokenFolder.h"

namespace qx::test {

const char* const kTokenLocationVariable = "QX_TEST_TOKEN_FOLDER";

std::string TokenLocation(const TempDir& folder) { return folder.Path(); }

void MakeEmptyToken(const TempDir& folder, const std::string& label, const std::string& passphrase) {
  folder.Write("label", label);
  folder.Write("passphrase", passphrase);
}

}  // namespace qx::test
