// Modules with the crypto layer come and go in a real host process; TokenHost.cpp knows the steps.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "tests/support/System.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

struct Step {
  std::string action;
  int result = 0;
};

constexpr int kFailure = 2;
constexpr int kUnsupported = 6;
constexpr int kNotInitialized = 13;
constexpr int kLibraryNotLoaded = 21;

class ModuleLifetimeTest : public testing::Test {
 protected:
  // Module "a" sits beside the key-store library, and "b" alone in a folder of its own.
  ModuleLifetimeTest() { std::filesystem::copy_file(LibraryPath("token_user"), otherUser_); }

  void Run(const std::vector<Step>& steps) {
    std::vector<std::string> arguments{TestToken::ModulePath(), LibraryPath("token_user"), otherUser_};
    for (const Step& step : steps) arguments.push_back(step.action);
    ChildProcess host(ProgramPath("token_host"), arguments);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(host.ReadLine(), std::to_string(steps[i].result)) << "step " << i << ", " << steps[i].action;
    }
    EXPECT_EQ(host.Wait(), 0);
  }

  // On Windows a module that has set the token up stays loaded, and the token with it.
  const bool tokenEndsWithModule_ = platform::CanCallOutWhileUnloading();
  const int afterOwnerLeft_ = tokenEndsWithModule_ ? kUnsupported : 0;
  TestToken token_;
  TempDir folder_;
  const std::string otherUser_ = folder_.Path("other_user.dll");
};

TEST_F(ModuleLifetimeTest, SecretIsReadBeforeAndAfterAReload) {
  Run({{"a.setup"},
       {"a.decrypt"},
       {"a.unload"},
       {"a.decrypt", afterOwnerLeft_},
       {"a.setup"},
       {"a.decrypt"},
       {"host.initialized", 1},
       {"a.unload"},
       {"host.initialized", !tokenEndsWithModule_},
       {"a.setup"},
       {"a.decrypt"},
       {"a.unload"}});
}

TEST_F(ModuleLifetimeTest, OwnerOfTheTokenUnloadsFirst) {
  Run({{"a.setup"},
       {"b.decrypt"},
       {"a.unload"},
       {"b.decrypt", afterOwnerLeft_},
       {"b.setup"},
       {"b.decrypt"},
       {"a.decrypt"},
       {"b.unload"},
       {"a.unload"}});
}

TEST_F(ModuleLifetimeTest, OwnerOfTheDefaultProviderUnloadsFirst) {
  Run({{"a.decrypt", kUnsupported},
       {"b.decrypt", kUnsupported},
       {"a.unload"},
       {"b.decrypt", kUnsupported},
       {"b.setup"},
       {"a.decrypt"},
       {"a.unload"},
       {"b.decrypt"}});
}

// The one thread has the loader's lock and wants the key store's, so the other must never do the reverse.
TEST_F(ModuleLifetimeTest, SetUpDoesNotDeadlockWithAnUnload) {
  Run({{"a.fail-while-other-reloads", kFailure}});
}

TEST_F(ModuleLifetimeTest, HostThatUsesTheSameTokenKeepsItsLogin) {
  Run({{"host.login"}, {"a.setup"}, {"a.decrypt"}, {"a.unload"}, {"host.initialized", 1}, {"host.keys", 1}});
}

// Handlers run in reverse order, so these two run when the PKCS#11 module has cleaned up.
TEST_F(ModuleLifetimeTest, ExitDoesNotCallTheTokenModule) {
  Run({{"a.decrypt", kUnsupported}, {"a.setup"}, {"b.decrypt"}});
  Run({{"a.decrypt", kUnsupported}, {"a.decrypt-at-exit"}, {"a.setup"}});
  Run({{"a.unload-at-exit"}, {"a.setup"}});
}

TEST_F(ModuleLifetimeTest, KeyStoreIsNeverTakenFromTheCurrentDirectory) {
  for (const char* searchPath : {"", ":", ".", "/nowhere:", "../bin"}) {
    SCOPED_TRACE(searchPath);
    const ScopedEnvironment loaderPath("LD_LIBRARY_PATH", searchPath);
    Run({{"b.decrypt", kLibraryNotLoaded}, {"b.decrypt", kNotInitialized}, {"b.unload"}});
  }
}

}  // namespace
}  // namespace qx::test
