#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "tests/support/System.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

// The module is alone in its folder. Having found the key store, it gets as far as missing the token.
TEST(KeyStoreSearchTest, AbsoluteFoldersOfTheLoaderAreSearched) {
  const TempDir folder;
  const std::string user = folder.Path("user.so");
  std::filesystem::copy_file(LibraryPath("token_user"), user);
  const std::string libraries = std::filesystem::path(LibraryPath("zaviv")).parent_path();

  for (const std::string& searchPath : {libraries, ":relative:" + libraries}) {
    const ScopedEnvironment loaderPath("LD_LIBRARY_PATH", searchPath);
    ChildProcess host(ProgramPath("token_host"), {TestToken::ModulePath(), user, user, "a.decrypt"});
    EXPECT_EQ(host.ReadLine(), "6") << searchPath;
  }
}

}  // namespace
}  // namespace qx::test
