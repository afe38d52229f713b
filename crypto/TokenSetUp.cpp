/*
 * Brings a PKCS#11 module and its token into service for the whole process and takes them out
 * again. A set-up loads the module, then under a CryptoHold publishes the provider, starts it,
 * opens the token and logs in; if a step fails, what was published is withdrawn. The prompting
 * forms repeat that with a new passphrase while the token is absent or refuses the last one.
 * CryptoEnsurePKCS11 adds a lock around check and prompt.
 */
#include "crypto/TokenSetUp.h"

#include <utility>

#include "base/Mutex.h"
#include "base/ScopeExit.h"
#include "base/Secret.h"
#include "crypto/CryptoFactories.h"
#include "crypto/Passphrase.h"
#include "crypto/SharedProviders.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "platform/ProcessWide.h"

namespace {

using Library = CPKCS11CryptoProvider::Library;

// Held across a set-up and its prompts. Taken before every other lock of the crypto layer.
struct SetUpLock : qx::Mutex {};

// Needs the caller's CryptoHold. It returns at the first failing step with the globals partly
// filled, and relies on LoadAndPublish to withdraw them.
CryptoResult PublishPkcs11(CryptoGlobals& globals, const Library& library, const char* tokenLabel,
                           const char* passphrase) {
  CPKCS11CryptoProvider& provider = CPKCS11CryptoProvider::GetInstance();
  globals.pkcs11Provider = &provider;
  provider.Stamp(CryptoProviderId::Pkcs11, CryptoObjectType::Provider, &provider);
  CryptoResult result = provider.Start(library);
  if (result != CryptoResult::Success) return result;

  globals.tokenProvider = &provider;
  globals.token = qx::CreateCryptoObject<CCryptoToken>(&provider, CryptoObjectType::Token).release();
  if (!globals.token) return CryptoResult::OutOfMemory;
  result = globals.token->Init();
  if (result == CryptoResult::Success) result = globals.token->Open(tokenLabel);
  // A null passphrase leaves the token open without a login, which still counts as success. An
  // empty one is tried.
  if (result == CryptoResult::Success && passphrase) result = globals.token->Login(passphrase);
  return result;
}

CryptoResult LoadAndPublish(const char* modulePath, const char* tokenLabel, const char* passphrase) {
  // Loaded before the hold and, after a failure, released after it: a module that unloads waits for the key
  // store while it has the loader's lock.
  Library library(modulePath);
  const qx::CryptoHold hold;
  // Asked again under the hold, because another thread or module can have published a provider
  // while the library was loading.
  if (hold.Globals().pkcs11Provider) return CryptoResult::AlreadyInitialized;
  // An exception becomes a result here, so the withdrawal below runs for it too.
  const CryptoResult result =
      qx::CatchCryptoResult([&] { return PublishPkcs11(hold.Globals(), library, tokenLabel, passphrase); });
  if (result == CryptoResult::Success) {
    CPKCS11CryptoProvider::GetInstance().Keep(std::move(library));
  } else {
    qx::WithdrawPkcs11(hold.Globals());
  }
  return result;
}

}  // namespace

bool CryptoIsPKCS11SetUp() { return CryptoGetGlobals().pkcs11Provider != nullptr; }

CryptoResult CryptoEnsurePKCS11(const char* modulePath, const char* tokenLabel) noexcept {
  const CryptoResult result = qx::CatchCryptoResult([&] {
    // A caller that waited here while another one prompted finds the provider set up and returns
    // without a second prompt.
    const CQxAutoLock lock(qx::platform::ProcessWide<SetUpLock>());
    return CryptoIsPKCS11SetUp() ? CryptoResult::Success : CryptoInitPKCS11WithPrompt(modulePath, tokenLabel);
  });
  // Another module may have been faster than the user.
  return result == CryptoResult::AlreadyInitialized ? CryptoResult::Success : result;
}

CryptoResult CryptoInitPKCS11(const char* modulePath, const char* tokenLabel, const char* passphrase) {
  if (CryptoIsPKCS11SetUp()) return CryptoResult::AlreadyInitialized;
  const CryptoResult result = LoadAndPublish(modulePath, tokenLabel, passphrase);
  // LoadAndPublish has returned by now, so its CryptoHold is already released.
  if (result == CryptoResult::Success) qx::PreparePkcs11ForTeardown();
  return result;
}

CryptoResult CryptoInitPKCS11WithPrompt(const char* modulePath, const char* tokenLabel) {
  qx::SecretField<kCryptoPassphraseSize> passphrase;
  return CryptoInitPKCS11WithPromptEx(modulePath, tokenLabel, passphrase);
}

CryptoResult CryptoInitPKCS11WithPromptEx(const char* modulePath, const char* tokenLabel,
                                          std::span<char, kCryptoPassphraseSize> passphrase) {
  // Covers the early return and exceptions as well. Only the Dismiss after a success leaves the
  // passphrase in the buffer.
  qx::ScopeExit wipe([&] { qx::Wipe(passphrase.data(), passphrase.size()); });
  CryptoResult result = CryptoResult::Success;
  do {
    // The prompt is given the last result: Success in the first round, then TokenAbsent or
    // BadPassphrase. If it does not succeed itself, its result ends the loop.
    const CryptoResult asked = CryptoGetPassphrase(result, passphrase);
    if (asked != CryptoResult::Success) return asked;
    result = CryptoInitPKCS11(modulePath, tokenLabel, passphrase.data());
  } while (result == CryptoResult::TokenAbsent || result == CryptoResult::BadPassphrase);
  if (result == CryptoResult::Success) wipe.Dismiss();
  return result;
}

CryptoResult CryptoShutdownPKCS11() {
  const qx::CryptoHold hold;
  qx::WithdrawPkcs11(hold.Globals());
  return CryptoResult::Success;
}
