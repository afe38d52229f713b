// The key of "{RC2}" secrets where no other applies: a constant and a pad of the deployment's, combined. It
// is built into the library, so it hides a secret from a glance and no more.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/RC2CryptoProviderString.h"

// Returns 0.
int CryptoGetDefaultRC2Key(std::span<std::uint8_t, CRC2CryptoProviderString::kKeySize> out);
// Combines the key with the pad, repeated, by exclusive or. Returns 0, or -1 when the pad is empty.
int CryptoApplyDefaultKeyPad(std::span<std::uint8_t, CRC2CryptoProviderString::kKeySize> key);
int CryptoGetDefaultKeyPadLength();

namespace qx {

// As in DefaultStringCipher().Decrypt(body).
CRC2CryptoProviderString DefaultStringCipher();

}  // namespace qx
