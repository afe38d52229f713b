// Stands for a shipped library that carries the crypto layer.
#include <array>

#include "QxExport.h"
#include "crypto/DES3Secret.h"
#include "crypto/TokenSetUp.h"
#include "tests/support/TestToken.h"

using qx::test::TestToken;

extern "C" QX_EXPORT CryptoResult SetUp(const char* modulePath) {
  return CryptoEnsurePKCS11(modulePath, TestToken::kLabel);
}

// The key-store library can be loaded, but is no PKCS#11 module.
extern "C" QX_EXPORT CryptoResult SetUpInVain(const char* keyStorePath) {
  return CryptoInitPKCS11(keyStorePath, "", nullptr);
}

extern "C" QX_EXPORT CryptoResult Decrypt(const char* /*modulePath*/) {
  std::array<char, 64> secret{};
  const CryptoResult result = CryptoDecryptDES3Secret(TestToken::kStoredSecret, secret);
  return result == CryptoResult::Success && secret.data() != TestToken::kSecret ? CryptoResult::Failure
                                                                                : result;
}
