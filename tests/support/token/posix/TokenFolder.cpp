/*
 * Writes a SoftHSM2 configuration that puts its tokens into the temporary folder, then runs
 * softhsm2-util to make one there. The tool inherits this process's environment, so the variable
 * must already name that file, or the token would be made elsewhere.
 */
#include "tests/support/token/TokenFolder.h"

#include <stdexcept>

#include "tests/support/System.h"

namespace qx::test {

const char* const kTokenLocationVariable = "SOFTHSM2_CONF";

std::string TokenLocation(const TempDir& folder) { return folder.Path("softhsm2.conf"); }

void MakeEmptyToken(const TempDir& folder, const std::string& label, const std::string& passphrase) {
  const std::string tokens = folder.Path("tokens");
  std::filesystem::create_directory(tokens);
  WriteFile(TokenLocation(folder), "directories.tokendir = " + tokens + "\nlog.level = ERROR\n");
  ChildProcess tool("softhsm2-util", {"--init-token", "--free", "--label", label, "--pin", passphrase,
                                      "--so-pin", passphrase});
  if (tool.Wait() != 0) throw std::runtime_error("softhsm2-util cannot make a token");
}

}  // namespace qx::test
