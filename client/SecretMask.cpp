/*
 * XORs the secret in place with a 20-byte SHA-1 digest, repeated as needed, so a second call with
 * the same name restores it.
 */
#include "client/SecretMask.h"

#include "crypto/Digest.h"

void qx::ToggleSecretMask(std::span<char, kSharedSecretSize> secret, std::string_view agentHostName) {
  const Sha1Digest mask = Sha1({AsBytes(agentHostName)});
  for (std::size_t i = 0; i < secret.size(); ++i) {
    secret[i] = static_cast<char>(secret[i] ^ mask[i % mask.size()]);
  }
}
