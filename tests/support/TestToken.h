// A PKCS#11 token for tests; link qx_test_token. On Linux it is a SoftHSM2 token in a temporary folder, under
// Wine a small software one. Both sit behind a module that passes for hardware and fails on request.
#pragma once

#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "platform/Module.h"
#include "tests/support/Helpers.h"
#include "tests/support/token/TokenControls.h"

namespace qx::test {

// One at a time. Child processes find the token too, but have controls of their own. The constructor throws
// when the token cannot be made; the destructor undoes the library's set-up, whoever made it.
class TestToken {
 public:
  static constexpr const char* kLabel = "qx-test";
  static constexpr const char* kPassphrase = "open:sesame";
  // A secret, and its stored form under the host key as tests/vectors/des3_secret.py made it.
  static constexpr std::string_view kSecret = "a shared secret";
  static constexpr std::string_view kStoredSecret = "{DES3}X4bRBkHsmzGXQ4KyX62tSEQvKtAQWR84";
  static Bytes HostKey();

  enum class Content { HostKey, Nothing };

  explicit TestToken(Content content = Content::HostKey, const std::string& label = kLabel);
  TestToken(const TestToken&) = delete;
  TestToken& operator=(const TestToken&) = delete;
  ~TestToken();

  // What a host registration file gives as its pkcs11library.
  static std::string ModulePath();

  // Puts a passphrase where the next set-up under the prompt takes it from. Without one, that set-up would
  // ask the user.
  static void OfferPassphrase(std::string_view passphrase = kPassphrase);
  // Sets the library's token up without any prompt, or throws.
  static void SetUpLibrary();

  TokenControls& Controls() const { return *controls_; }
  // From now on that function of the module, such as "C_Login", gives this CK_RV. One function at a time.
  void Fail(std::string_view function, unsigned long status) const;
  void StopFailing() const { Fail("", 0); }

 private:
  TempDir folder_;
  ScopedEnvironment location_;
  platform::Module module_;
  TokenControls* controls_ = nullptr;
};

}  // namespace qx::test
