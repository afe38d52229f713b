// Sets up the one PKCS#11 provider and token of the process. They last until the module that set them up
// unloads.
//
// Any thread may call these. All but CryptoEnsurePKCS11 may throw CCryptoExc, when the key store cannot be
// used (crypto/SharedProviders.h), and std::bad_alloc. An empty label picks the first usable token.
#pragma once

#include <cstddef>
#include <span>

#include "crypto/CryptoResult.h"

inline constexpr std::size_t kCryptoPassphraseSize = 64;

// Whether this or another module of the process has set up the provider. Never prompts.
bool CryptoIsPKCS11SetUp();

// What a configuration reader wants: Success at once when the provider is set up, else the set-up under the
// prompt. Of several callers at a time only one asks for the passphrase. Never throws.
CryptoResult CryptoEnsurePKCS11(const char* modulePath, const char* tokenLabel) noexcept;

// Loads the module, opens the token and, given a passphrase, logs in. A failure undoes all of that. Gives
// AlreadyInitialized, and changes nothing, when the process has a PKCS#11 provider.
CryptoResult CryptoInitPKCS11(const char* modulePath, const char* tokenLabel, const char* passphrase);

// CryptoInitPKCS11 with what CryptoGetPassphrase gives, again and again while the token is absent or refuses
// the passphrase. The second form leaves the accepted passphrase in the buffer, and zeros after a failure.
CryptoResult CryptoInitPKCS11WithPrompt(const char* modulePath, const char* tokenLabel);
CryptoResult CryptoInitPKCS11WithPromptEx(const char* modulePath, const char* tokenLabel,
                                          std::span<char, kCryptoPassphraseSize> passphrase);

// Undoes the set-up, whichever module made it. No object of the provider may be left, and no other module
// with this layer may be unloading.
CryptoResult CryptoShutdownPKCS11();
