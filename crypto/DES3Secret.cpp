/*
 * Turns a secret into prefixed base64 text and back, with the encryption done by the token's host
 * key. Encode checks the room, encrypts a random confounder followed by the secret, and writes the
 * prefix and the base64; Decode undoes these steps and drops the confounder. WipeOnFailure
 * surrounds both, and the noexcept functions in turn surround the throwing ones. Each message
 * function takes a CryptoHold before it opens the cipher, since the cipher needs one for its whole
 * life.
 */
#include "crypto/DES3Secret.h"

#include <algorithm>
#include <array>

#include "base/ScopeExit.h"
#include "base/Secret.h"
#include "base/Text.h"
#include "crypto/Base64.h"
#include "crypto/BlockPadding.h"
#include "crypto/CryptoFactories.h"
#include "crypto/HostKey.h"
#include "crypto/SharedProviders.h"

namespace {

// Decode skips as many bytes as encryption puts in front, so another value would make the stored
// secrets unreadable.
constexpr std::size_t kConfounderSize = 8;
// Some modules ask for more room than they use.
constexpr std::size_t kSmallestWorkBuffer = 1024;

// A five-character secret needs at most 8 + 5 + 8 = 21 bytes and still gets 1024.
qx::SecretBytes WorkBuffer(std::size_t needed) {
  return qx::SecretBytes(std::max(needed, kSmallestWorkBuffer));
}

// `init` is EncryptInit or DecryptInit.
CryptoResult BeginMessage(qx::HostCipher& cipher, CryptoResult (CCryptoCipher::*init)(const CryptoItem*)) {
  // The IV is the same for each message of this host. It is the random confounder in the first
  // block that makes two encryptions of one secret differ.
  CryptoHostIV iv{};
  CryptoResult result = cipher.Open();
  if (result == CryptoResult::Success) result = CryptoGetHostKeyIVOrThrow(iv);
  const CryptoItem item = qx::InputItem(iv);
  return result == CryptoResult::Success ? ((*cipher).*init)(&item) : result;
}

// Cuts `buffer` to what was produced.
CryptoResult EncryptWithConfounder(qx::ByteSpan secret, qx::SecretBytes& buffer) {
  // Declared first so that it is destroyed last, after the cipher that depends on it.
  const qx::CryptoHold hold;
  const auto random = CryptoCreateRandomOrThrow();
  if (!random) return CryptoResult::OutOfMemory;
  qx::HostCipher cipher;
  std::array<std::uint8_t, kConfounderSize> confounder{};
  CryptoItem drawn = qx::OutputItem(confounder);
  CryptoResult result = BeginMessage(cipher, &CCryptoCipher::EncryptInit);
  if (result == CryptoResult::Success) result = random->Generate(&drawn);

  std::size_t produced = 0;
  // Runs one step on the room that is left and advances by what it produced. As `result` is
  // captured by reference, the first failure turns the remaining steps into no-ops.
  const auto append = [&](const auto& step) {
    CryptoItem rest = qx::OutputItem(std::span(buffer).subspan(produced));
    if (result == CryptoResult::Success) result = step(&rest);
    if (result == CryptoResult::Success) produced += rest.length;
  };
  const CryptoItem text = qx::InputItem(secret);
  // The confounder has to go in first, because decryption drops the leading bytes.
  append([&](CryptoItem* rest) { return cipher->EncryptUpdate(&drawn, rest); });
  append([&](CryptoItem* rest) { return cipher->EncryptUpdate(&text, rest); });
  append([&](CryptoItem* rest) { return cipher->EncryptFinal(rest); });
  // Encode passes the whole buffer to base64, so the unused part of the work buffer must go.
  buffer.resize(produced);
  return result;
}

// Cuts `buffer` to what was produced.
CryptoResult DecryptWithConfounder(qx::ByteSpan encrypted, qx::SecretBytes& buffer) {
  const qx::CryptoHold hold;
  qx::HostCipher cipher;
  const CryptoItem in = qx::InputItem(encrypted);
  CryptoItem plain = qx::OutputItem(buffer);
  CryptoResult result = BeginMessage(cipher, &CCryptoCipher::DecryptInit);
  if (result == CryptoResult::Success) result = cipher->Decrypt(&in, &plain);
  buffer.resize(plain.length);
  return result;
}

CryptoResult Encode(std::string_view secret, std::span<char> out) {
  const std::size_t mostBytes = kConfounderSize + secret.size() + qx::kCipherBlockSize;
  // An early check that counts neither the prefix nor the NUL, so a shortage can still show up
  // below as EncodingFailed. Even for an empty secret it asks for 4 * 16 / 3 = 21 characters,
  // which guarantees that the prefix fits and that the subspan after it is in range.
  if (out.size() < 4 * mostBytes / 3) return CryptoResult::OutputTooSmall;
  qx::SecretBytes encrypted = WorkBuffer(mostBytes);
  const CryptoResult result = EncryptWithConfounder(qx::AsBytes(secret), encrypted);
  if (result != CryptoResult::Success) return result;

  qx::CopyCut(out, kCryptoDES3Prefix);
  const bool fits =
      CryptoBase64Encode(encrypted, out.subspan(kCryptoDES3Prefix.size())) != kCryptoBase64Failed;
  return fits ? CryptoResult::Success : CryptoResult::EncodingFailed;
}

CryptoResult Decode(std::string_view text, std::span<char> out) {
  if (!text.starts_with(kCryptoDES3Prefix)) return CryptoResult::BadArgument;
  text.remove_prefix(kCryptoDES3Prefix.size());
  // Asks for as much room as the base64 text takes, which is more than the secret needs: 24 digits
  // stand for at most 18 bytes, confounder and padding included.
  if (out.size() < text.size()) return CryptoResult::OutputTooSmall;
  const auto encrypted = qx::Base64Decode(text);
  if (!encrypted || encrypted->empty()) return CryptoResult::BadArgument;
  // Base64 text is longer than the bytes it stands for, so its length is enough for the plain
  // text.
  qx::SecretBytes plain = WorkBuffer(text.size());
  const CryptoResult result = DecryptWithConfounder(*encrypted, plain);
  if (result != CryptoResult::Success) return result;

  qx::ByteReader reader(plain);
  // Plain text shorter than the confounder cannot have come from Encode.
  if (!reader.Skip(kConfounderSize)) return CryptoResult::BadArgument;
  return qx::CopyWhole(out, qx::AsText(reader.Rest())) ? CryptoResult::Success : CryptoResult::OutputTooSmall;
}

template <typename Body>
CryptoResult WipeOnFailure(std::span<char> out, Body body) {
  // Stays false until a successful result is in hand, so the wipe also happens when an exception
  // such as std::bad_alloc leaves the body.
  bool succeeded = false;
  const qx::ScopeExit wipe([&] {
    if (!succeeded) qx::Wipe(out.data(), out.size());
  });
  const CryptoResult result = qx::CatchCryptoResultButMemory(body);
  succeeded = result == CryptoResult::Success;
  return result;
}

}  // namespace

CryptoResult CryptoEncryptDES3SecretOrThrow(std::string_view secret, std::span<char> out) {
  return WipeOnFailure(out, [&] { return Encode(secret, out); });
}

CryptoResult CryptoDecryptDES3SecretOrThrow(std::string_view text, std::span<char> out) {
  return WipeOnFailure(out, [&] { return Decode(text, out); });
}

CryptoResult CryptoEncryptDES3Secret(std::string_view secret, std::span<char> out) noexcept {
  // The throwing form lets std::bad_alloc out; here it has to become a result, because the
  // function is noexcept.
  return qx::CatchCryptoResult([&] { return CryptoEncryptDES3SecretOrThrow(secret, out); });
}

CryptoResult CryptoDecryptDES3Secret(std::string_view text, std::span<char> out) noexcept {
  return qx::CatchCryptoResult([&] { return CryptoDecryptDES3SecretOrThrow(text, out); });
}
