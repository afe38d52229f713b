// A host process that loads and unloads modules with the crypto layer. Its arguments are the PKCS#11 module,
// the paths of two such modules, "a" and "b", and then steps; it prints each step's result on one line.
#include <p11-kit/pkcs11.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "crypto/CryptoResult.h"
#include "platform/Module.h"
#include "tests/support/System.h"
#include "tests/support/TestToken.h"

namespace {

using qx::platform::Module;
using qx::test::TestToken;

// Left to the end of the process, unless a step unloads them.
struct Host {
  std::string modulePath;
  std::array<std::string, 2> paths;
  std::array<Module, 2> users;
  Module pkcs11;
  CK_FUNCTION_LIST* functions = nullptr;
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
}& host = *new Host;

unsigned long Call(const Module& user, const char* name) {
  return static_cast<unsigned long>(user.Find<CryptoResult(const char*)>(name)(host.modulePath.c_str()));
}

CK_RV LogInAsHost() {
  host.pkcs11.Find<decltype(C_GetFunctionList)>("C_GetFunctionList")(&host.functions);
  CK_C_INITIALIZE_ARGS arguments{.flags = CKF_OS_LOCKING_OK};
  host.functions->C_Initialize(&arguments);
  std::array<CK_SLOT_ID, 8> slots{};
  CK_ULONG count = slots.size();
  host.functions->C_GetSlotList(CK_TRUE, slots.data(), &count);
  host.functions->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                                &host.session);
  std::string pin = TestToken::kPassphrase;
  return host.functions->C_Login(host.session, CKU_USER, reinterpret_cast<CK_BYTE*>(pin.data()),
                                 static_cast<CK_ULONG>(pin.size()));
}

// The host key is private, so only a session that is still logged in sees it.
CK_ULONG CountHostKeysAsHost() {
  std::string label = "ORAX:QX:HostKey";
  CK_ATTRIBUTE wanted{CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())};
  CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
  CK_ULONG count = 0;
  host.functions->C_FindObjectsInit(host.session, &wanted, 1);
  host.functions->C_FindObjects(host.session, &key, 1, &count);
  host.functions->C_FindObjectsFinal(host.session);
  return count;
}

unsigned long RunHostStep(std::string_view step) {
  if (!host.pkcs11) host.pkcs11 = Module::Load(host.modulePath.c_str());
  if (step == "login") return LogInAsHost();
  if (step == "keys") return CountHostKeysAsHost();
  if (step == "initialized") {
    return host.pkcs11.Find<decltype(QxTestTokenControls)>("QxTestTokenControls")()->initialized;
  }
  std::abort();
}

// Gives the result of the last set-up.
unsigned long FailSetUpsWhileReloading(const Module& user, const std::string& otherPath) {
  constexpr int kReloads = 50;
  const auto setUp = user.Find<CryptoResult(const char*)>("SetUpInVain");
  const std::string keyStore = qx::test::LibraryPath("zaviv");
  CryptoResult result = setUp(keyStore.c_str());
  {
    const std::jthread failing([&](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        result = setUp(keyStore.c_str());
        std::this_thread::yield();
      }
    });
    for (int i = 0; i < kReloads; ++i) Call(Module::Load(otherPath.c_str()), "Decrypt");
  }
  return static_cast<unsigned long>(result);
}

unsigned long RunUserStep(std::size_t index, std::string_view step) {
  Module& user = host.users.at(index);
  if (step == "unload") {
    user = {};
    return 0;
  }
  if (!user) user = Module::Load(host.paths[index].c_str());
  if (step == "decrypt") return Call(user, "Decrypt");
  if (step == "setup") {
    qx::test::WriteEnvironment("ORAX_CMN_PINFO", std::string("rpw:") + TestToken::kPassphrase);
    return Call(user, "SetUp");
  }
  if (step == "fail-while-other-reloads") return FailSetUpsWhileReloading(user, host.paths[1 - index]);
  if (step == "decrypt-at-exit") return std::atexit([] { Call(host.users[0], "Decrypt"); });
  if (step == "unload-at-exit") return std::atexit([] { host.users[0] = {}; });
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  host.modulePath = argv[1];
  host.paths = {argv[2], argv[3]};
  // The folder that holds the key-store library.
  std::filesystem::current_path(std::filesystem::path(host.modulePath).parent_path());
  for (const std::string_view step : std::span(argv, argc).subspan(4)) {
    const std::string_view action = step.substr(step.find('.') + 1);
    std::printf("%lu\n",
                step.starts_with("host.") ? RunHostStep(action) : RunUserStep(step[0] - 'a', action));
    std::fflush(stdout);
  }
}
