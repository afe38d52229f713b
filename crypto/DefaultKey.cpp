/*
 * Builds the default RC2 key by combining the deployment's constant with its repeating pad, and
 * makes a string cipher from it.
 */
#include "crypto/DefaultKey.h"

#include <algorithm>

#include "QxDeployment.h"

int CryptoGetDefaultRC2Key(std::span<std::uint8_t, CRC2CryptoProviderString::kKeySize> out) {
  std::ranges::copy(qx::deployment::kDefaultKeyConstant, out.begin());
  CryptoApplyDefaultKeyPad(out);
  return 0;
}

int CryptoApplyDefaultKeyPad(std::span<std::uint8_t, CRC2CryptoProviderString::kKeySize> key) {
  const qx::ByteSpan pad = qx::deployment::kDefaultKeyPad;
  // An empty pad leaves the key as it is and must be caught here, before the modulo below would
  // divide by zero.
  if (pad.empty()) return -1;
  // With a three-byte pad, key[3] meets pad[0] again. Applying the same pad twice restores the
  // key.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] ^= pad[i % pad.size()];
  return 0;
}

int CryptoGetDefaultKeyPadLength() { return static_cast<int>(qx::deployment::kDefaultKeyPad.size()); }

CRC2CryptoProviderString qx::DefaultStringCipher() {
  CRC2CryptoProviderString::Key key;
  CryptoGetDefaultRC2Key(key);
  return CRC2CryptoProviderString(key);
}
