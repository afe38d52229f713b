#include "config/StoredSecret.h"

#include "base/Text.h"
#include "crypto/DES3Secret.h"
#include "crypto/DefaultKey.h"

namespace qx {
namespace {

constexpr std::string_view kRc2Prefix = "{RC2}";
constexpr std::string_view kLowerCaseRc2Prefix = "{rc2}";

// Runs one of the two directions of the "{DES3}" form, which write into a buffer.
template <typename Direction>
std::optional<SecretString> RunDes3(Direction direction, std::string_view text, std::size_t room) {
  SecretString out(room, '\0');
  if (direction(text, out) != CryptoResult::Success) return std::nullopt;
  out.resize(UpToNul(out).size());
  return out;
}

SecretString WithRc2Prefix(std::string_view body) {
  SecretString stored(kRc2Prefix);
  stored.append(body);
  return stored;
}

}  // namespace

SecretForm FormOfStoredSecret(std::string_view stored) {
  if (stored.starts_with(kRc2Prefix) || stored.starts_with(kLowerCaseRc2Prefix)) return SecretForm::Rc2;
  return stored.starts_with(kCryptoDES3Prefix) ? SecretForm::Des3 : SecretForm::Plain;
}

std::string_view PrefixOf(SecretForm form) {
  if (form == SecretForm::Plain) return {};
  return form == SecretForm::Rc2 ? kRc2Prefix : kCryptoDES3Prefix;
}

std::optional<SecretString> DecodeStoredSecret(std::string_view stored) {
  std::optional<SecretString> secret;
  switch (FormOfStoredSecret(stored)) {
    case SecretForm::Plain: return SecretString(stored);
    case SecretForm::Rc2: secret = DefaultStringCipher().Decrypt(stored.substr(kRc2Prefix.size())); break;
    case SecretForm::Des3: secret = RunDes3(CryptoDecryptDES3SecretOrThrow, stored, stored.size()); break;
  }
  // A connection must never authenticate with an empty secret.
  if (secret && secret->empty()) return std::nullopt;
  return secret;
}

std::optional<SecretString> EncodeStoredSecret(SecretForm form, std::string_view secret) {
  switch (form) {
    case SecretForm::Plain: return SecretString(secret);
    case SecretForm::Rc2: return WithRc2Prefix(DefaultStringCipher().Encrypt(secret));
    case SecretForm::Des3:
      return RunDes3(CryptoEncryptDES3SecretOrThrow, secret, StoredSecretSize(form, secret.size()));
  }
  return std::nullopt;
}

std::size_t StoredSecretSize(SecretForm form, std::size_t secretLength) {
  if (form == SecretForm::Plain) return secretLength + 1;
  // Both ciphers put eight bytes in front and pad to blocks of eight.
  return PrefixOf(form).size() + CRC2CryptoProviderString::GetEncryptedLength(secretLength);
}

bool StoreRc2Body(std::span<char> field, std::string_view body) {
  return CopyWhole(field, WithRc2Prefix(body));
}

}  // namespace qx
