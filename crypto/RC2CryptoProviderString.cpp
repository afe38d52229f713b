/*
 * Encrypts strings with RC2 in CBC mode and writes them as base64, in two forms that differ in
 * what stands before the text. The plain form puts a confounder there, which decryption discards;
 * the HMAC form puts an HMAC-SHA1 of the text there, which decryption verifies. Both build their
 * message in EncryptBehind and use the same key for everything. The methods that fill a caller's
 * buffer wrap those that return strings and go through Deliver, which turns exceptions and lack of
 * room into an empty text.
 */
#include "crypto/RC2CryptoProviderString.h"

#include <algorithm>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "crypto/Base64.h"
#include "crypto/ConfounderChain.h"
#include "crypto/Digest.h"
#include "crypto/Rc2Cbc.h"
#include "platform/ProcessWide.h"

namespace {

using KeyBytes = CRC2CryptoProviderString::KeyBytes;

// RC2 takes its effective key length apart from the number of key bytes. Both directions must use
// the same value or the text does not decrypt.
constexpr int kEffectiveBits = 128;

qx::Rc2Cbc CipherOf(KeyBytes key) {
  qx::Rc2Cbc cipher;
  cipher.SetKey(key, kEffectiveBits);
  return cipher;
}

// The IV is the start of the key and so is fixed for each key. Any variation between messages has
// to come from the bytes in front of the text.
qx::Rc2Cbc::Iv IvOf(KeyBytes key) { return key.first<qx::kCipherBlockSize>(); }

qx::SecretString EncryptBehind(qx::ByteSpan head, std::string_view text, KeyBytes key) {
  const std::size_t size = head.size() + text.size();
  // The buffer is sized for the padding at once, because encryption happens in place. A 20-byte
  // HMAC and 5 characters make 25 bytes, padded to 32.
  qx::SecretBytes buffer(qx::PaddedSize(size));
  qx::ByteWriter(buffer).Write(head).Write(qx::AsBytes(text));
  CipherOf(key).EncryptMessage(IvOf(key), buffer, size);
  return qx::Base64Encode(buffer);
}

// Stores the text that `make` gives and returns its length with the NUL. A failure gives 0 and an empty text.
template <typename Make>
std::size_t Deliver(std::span<char> out, Make make) {
  // Counting the NUL keeps an empty text apart from a failure: it returns 1, and a five-character
  // text returns 6.
  const std::size_t length = qx::NoThrow(std::size_t{0}, [&]() -> std::size_t {
    const std::optional<qx::SecretString> text = make();
    // Equality is refused too, since the NUL needs a place of its own.
    if (!text || text->size() >= out.size()) return 0;
    std::copy_n(text->c_str(), text->size() + 1, out.begin());
    return text->size() + 1;
  });
  // Reached after an exception as well as after a refusal, so the caller does not read stale text.
  if (length == 0 && !out.empty()) out[0] = '\0';
  return length;
}

}  // namespace

void CRC2CryptoProviderString::SetKeyValue(KeyBytes key) { std::ranges::copy(key, key_.begin()); }

void CRC2CryptoProviderString::SetKeyFromPhrase(std::string_view phrase) {
  // SHA-1 fills the first 20 bytes and zeros fill the rest, so nothing of an earlier key remains.
  qx::ByteWriter(key_).Write(qx::Sha1({qx::AsBytes(phrase)})).WriteZeros(kKeySize - qx::kSha1Size);
}

void CRC2CryptoProviderString::GetKey(std::span<std::uint8_t, kKeySize> out) const {
  std::ranges::copy(key_, out.begin());
}

qx::SecretString CRC2CryptoProviderString::Encrypt(std::string_view text) const {
  // The chain is shared by the whole process, not owned by this cipher.
  return EncryptBehind(qx::platform::ProcessWide<qx::ConfounderChain>().Next(text), text, key_);
}

std::optional<qx::SecretString> CRC2CryptoProviderString::Decrypt(std::string_view encrypted) const {
  auto buffer = qx::Base64Decode(encrypted);
  if (!buffer) return std::nullopt;
  const auto size = CipherOf(key_).DecryptMessage(IvOf(key_), *buffer);
  if (!size) return std::nullopt;
  qx::ByteReader reader(qx::ByteSpan(*buffer).first(*size));
  // The confounder is dropped without being checked, so this form does not detect a changed
  // message by it.
  if (!reader.Skip(qx::ConfounderChain::kSize)) return std::nullopt;
  // The text ends at the first NUL, unlike in DecryptWithHmac, which keeps everything after the
  // HMAC.
  return qx::SecretString(qx::UpToNul(qx::AsText(reader.Rest())));
}

qx::SecretString CRC2CryptoProviderString::EncryptWithHmac(std::string_view text) const {
  // The HMAC depends only on key and text, so equal texts under one key give equal tokens.
  return EncryptBehind(qx::HmacSha1(key_, qx::AsBytes(text)), text, key_);
}

std::optional<qx::SecretString> CRC2CryptoProviderString::DecryptWithHmac(std::string_view encrypted) const {
  auto buffer = qx::Base64Decode(encrypted);
  if (!buffer) return std::nullopt;
  const auto size = CipherOf(key_).DecryptMessage(IvOf(key_), *buffer);

  // Anyone can submit a token. The HMAC is computed for bad padding too, because a quicker refusal would tell
  // the sender which of the two failed, and that is enough to decrypt a token byte by byte.
  qx::ByteReader reader(qx::ByteSpan(*buffer).first(size.value_or(buffer->size())));
  const auto hmac = reader.Read(qx::kSha1Size);
  // The padding result is tested last, after the comparison has run; moving `!size` forward would
  // bring back the quicker refusal. Read has moved past the HMAC, so Rest is the text that
  // EncryptWithHmac digested.
  if (!hmac || !qx::EqualsInConstantTime(*hmac, qx::HmacSha1(key_, reader.Rest())) || !size) {
    return std::nullopt;
  }
  return qx::SecretString(qx::AsText(reader.Rest()));
}

void CRC2CryptoProviderString::EncryptString(std::string_view text, std::span<char> out) const {
  // The length is discarded, so a failure shows only as an empty text, just like the encryption or
  // decryption of nothing would.
  Deliver(out, [&] { return Encrypt(text); });
}

void CRC2CryptoProviderString::DecryptString(std::string_view encrypted, std::span<char> out) const {
  Deliver(out, [&] { return Decrypt(encrypted); });
}

bool CRC2CryptoProviderString::EncryptHmac(qx::ByteSpan text, std::span<char> out) const {
  return Deliver(out, [&] { return EncryptWithHmac(qx::AsText(text)); }) != 0;
}

bool CRC2CryptoProviderString::EncryptStringHmac(std::string_view text, std::span<char> out) const {
  return EncryptHmac(qx::AsBytes(text), out);
}

bool CRC2CryptoProviderString::DecryptHmac(std::string_view encrypted, std::size_t& length,
                                           std::span<char> out) const {
  // The length includes the NUL, so a five-character text reports 6. It is 0 after a failure.
  length = Deliver(out, [&] { return DecryptWithHmac(encrypted); });
  return length != 0;
}

bool CRC2CryptoProviderString::DecryptStringHmac(std::string_view encrypted, std::span<char> out) const {
  std::size_t length = 0;
  return DecryptHmac(encrypted, length, out);
}
