/*
 * Builds and parses the handshake's messages as byte strings, for both ends. The agent's end runs
 * BuildHello, OpenReply and BuildConfirmation; the server's runs ParseHello, ChooseTerms,
 * ProvesSecret, BuildReply and OpenConfirmation. The Terms chosen from the hello decide the
 * reply's layout, the session cipher and the way the check value is answered. A build function and
 * its parser must keep the same field order, because the fixed-size fields carry no tags. No state
 * is kept between calls, so the caller carries the hello, nonces, keys and check value from step
 * to step.
 */
#include "tli/HandshakeMessages.h"

#include <algorithm>

#include "QxAgentTliSocketProvider.h"
#include "QxDeployment.h"
#include "base/Text.h"
#include "crypto/RC2CryptoProviderTLI.h"
#include "crypto/RC4CryptoProviderTLI.h"
#include "tli/QxRadius.h"

namespace qx::handshake {
namespace {

constexpr std::uint8_t kProtocol3 = 3;
constexpr std::uint8_t kProtocol4 = 4;

// The sub-versions of protocol 4, by what each brought.
constexpr int kOldestSubVersion = 2;
constexpr int kNonceSubVersion = 3;
constexpr int kStrongSealSubVersion = 4;
constexpr int kRolloverSubVersion = 5;
constexpr std::uint8_t kOwnSubVersion = kRolloverSubVersion;

// The hello's minor byte, and the reply's flags.
constexpr std::uint8_t kSubVersionBits = 0x0F;
constexpr std::uint8_t kRc2Bit = 0x40;
constexpr std::uint8_t kShortKeysBit = 0x80;

// Protocol 3 has one minor version, and asks for short keys by adding a step to it.
constexpr int kProtocol3Minor = 1;
// Minor 1 asks for full keys and 31 for short ones: both leave 1 when divided by 30, and of the
// two just 31 reaches the step.
constexpr int kProtocol3ShortKeysStep = 30;
constexpr std::uint8_t kProtocol3DisclosedKeySize = 11;

constexpr int kShortKeyBits = 56;
constexpr int kWeakSealBits = 112;
constexpr int kFullKeyBits = 128;

constexpr std::size_t kConfirmationVersionSize = 4;

using Scratch = SecretArray<kLongestMessage>;

Bytes Copy(const ByteWriter& writer) { return {writer.Written().begin(), writer.Written().end()}; }

// Takes exactly out.size() bytes; when fewer are left, it returns false and leaves out as it was.
bool ReadInto(ByteReader& reader, MutableByteSpan out) {
  const auto bytes = reader.Read(out.size());
  if (bytes) std::ranges::copy(*bytes, out.begin());
  return bytes.has_value();
}

// The cipher must have its key already. The length goes in as the plain size and comes back as the
// encrypted size, so the buffer is cut to what was written.
Bytes Encrypt(CCryptoProviderTLI& cipher, ByteSpan plain) {
  auto length = static_cast<int>(plain.size());
  Bytes encrypted(cipher.GetOutputLength(length));
  cipher.Encrypt(plain.data(), length, encrypted.data());
  encrypted.resize(length);
  return encrypted;
}

// The part of `scratch` that holds the plain bytes: none of it after a failure.
ByteSpan Decrypt(CCryptoProviderTLI& cipher, ByteSpan encrypted, Scratch& scratch) {
  // The cipher writes into a buffer of kLongestMessage bytes, so longer input is refused before it
  // runs.
  if (encrypted.size() > scratch.size()) return {};
  auto length = static_cast<int>(encrypted.size());
  cipher.Decrypt(encrypted.data(), length, scratch.data());
  return ByteSpan(scratch).first(length);
}

// Both ends derive the same key from the shared secret and the reply's nonce, so a fresh nonce
// gives a reply its own seal. Sub-versions 2 and 3 get 112 bits, 4 and 5 get 128; the side that
// opens the reply must use the same number.
CRC2CryptoProviderTLI SealCipher(std::string_view secret, const ReplyNonce& nonce, int subVersion) {
  SecretArray<CRC2CryptoProviderTLI::kKeySize> key;
  ByteWriter(key).Write(Sha1({AsBytes(secret), nonce}));
  const ByteSpan iv = ByteSpan(nonce).last(CRC2CryptoProviderTLI::kIvSize);
  return {key.data(), iv.data(), subVersion < kStrongSealSubVersion ? kWeakSealBits : kFullKeyBits};
}

// A range, not just a minimum: a minor byte of 0x83 is sub-version 3 and passes from 2 or 3 but
// not from 5, while sub-version 6 fails whatever the minimum.
bool SpeaksProtocol4(const Hello& hello, int fromSubVersion) {
  return hello.majorVersion == kProtocol4 && hello.SubVersion() >= fromSubVersion &&
         hello.SubVersion() <= kOwnSubVersion;
}

// The order is the one that ParseSealedBlock reads. A sub-version 2 hello has an empty nonce,
// which adds nothing, so its block ends after 48 + 8 + 8 = 64 bytes; with a nonce the fixed part
// is 72.
Bytes BuildSealedBlock(const Hello& hello, std::string_view secret, const ReplyNonce& nonce,
                       const SessionKeys& keys, const PushedSecret& pushed) {
  Scratch scratch;
  ByteWriter plain(scratch);
  plain.Write(keys.material).Write(keys.iv).Write(keys.check).Write(hello.nonce);
  if (hello.AcceptsPush()) {
    // A length of 0 tells a sub-version 5 agent that nothing is pushed. Older agents get no length
    // field at all.
    plain.WriteU32(static_cast<std::uint32_t>(pushed.text.size()));
    if (!pushed.text.empty()) plain.WriteU32(pushed.time).Write(AsBytes(pushed.text));
  }
  CRC2CryptoProviderTLI seal = SealCipher(secret, nonce, hello.SubVersion());
  return Encrypt(seal, plain.Written());
}

void WriteProtocol3Reply(ByteWriter& reply, const Terms& terms, std::string_view secret,
                         const ReplyNonce& nonce, const SessionKeys& keys) {
  const ByteSpan key = ByteSpan(keys.material).first(CCryptoProviderTLI::kTeaKeySize);
  SecretArray<2 * kRadiusBlockSize> hidden;
  // The view covers the 24 bytes of key and check value inside hidden, whose 32 bytes leave room
  // to fill the second block. Hiding works in place, so the view shows the hidden bytes by the
  // time it is written to the reply.
  const ByteSpan unpadded = ByteWriter(hidden).Write(key).Write(keys.check).Written();
  QxRadius_HideAttribute(hidden, unpadded.size(), nonce, secret);

  reply.Write(nonce).Write(unpadded);
  // The key view points into keys.material, not into the hidden copy, so these 11 bytes go out as
  // they are and 5 of the 16 stay hidden.
  if (terms.shortKeys) reply.WriteU8(kProtocol3DisclosedKeySize).Write(key.first(kProtocol3DisclosedKeySize));
}

// Differs from the check value in every other byte, so that sending that back does not pass.
CheckValue Answer(CheckValue check, bool protocol3) {
  // Changes bytes 0, 2, 4 and 6 of a copy. The odd ones stay as drawn, and show that the other
  // side could read the check value.
  for (std::size_t i = 0; i < check.size(); i += 2) {
    check[i] = protocol3 ? deployment::kHandshakeV3CheckByte
                         : static_cast<std::uint8_t>(check[i] ^ deployment::kHandshakeCheckMask);
  }
  return check;
}

}  // namespace

// The length cut comes first, so a field without a NUL still ends: 300 bytes with none give 255.
std::string_view UsableText(std::string_view field) { return UpToNul(field.substr(0, kLongestText)); }

// The cipher comes without a session key; KeyCipher has to follow before it encrypts or decrypts.
std::unique_ptr<CCryptoProviderTLI> MakeCipher(const Terms& terms) {
  if (terms.cipher == Cipher::Rc4) return std::make_unique<CRC4CryptoProviderTLI>();
  if (terms.cipher == Cipher::Rc2) return std::make_unique<CRC2CryptoProviderTLI>();
  return std::make_unique<CCryptoProviderTLI>();
}

void KeyCipher(CCryptoProviderTLI& cipher, const Terms& terms, const SessionKeys& keys, Side side) {
  const auto direction = static_cast<int>(side);
  if (terms.cipher == Cipher::Tea) {
    // For TEA the third argument is a yes or no for short keys, not a number of bits, and no IV is
    // passed.
    cipher.SetSessionKey(keys.material.data(), nullptr, terms.shortKeys ? 1 : 0, direction);
  } else {
    const int bits = terms.shortKeys ? kShortKeyBits : kFullKeyBits;
    cipher.SetSessionKey(keys.material.data(), keys.iv.data(), bits, direction);
  }
}

int Hello::SubVersion() const { return minorByte & kSubVersionBits; }
bool Hello::KnowsRollover() const { return SubVersion() >= kRolloverSubVersion; }
// Stricter than KnowsRollover, as the major version must be 4 and the sub-version at most 5: a
// protocol 3 reply has no place for a pushed secret.
bool Hello::AcceptsPush() const { return SpeaksProtocol4(*this, kRolloverSubVersion); }

Md5Digest Proof(std::string_view secret, std::string_view hostName) {
  return Md5({AsBytes(secret), AsBytes(hostName)});
}

// The host name must be at most 255 bytes, since its length travels in one byte. The minor byte is
// a plain 5 without the short-keys bit, so ChooseTerms answers it with full keys.
Bytes BuildHello(const Md5Digest& proof, std::string_view hostName, const HelloNonce& nonce) {
  Scratch scratch;
  ByteWriter hello(scratch);
  hello.Write(proof).WriteU8(kProtocol4).WriteU8(kOwnSubVersion);
  hello.WriteU8(static_cast<std::uint8_t>(hostName.size())).Write(AsBytes(hostName)).Write(nonce);
  return Copy(hello);
}

std::optional<Hello> ParseHello(ByteSpan message) {
  ByteReader reader(message);
  const auto proof = reader.Read(kMd5Size);
  const auto majorVersion = reader.ReadU8();
  const auto minorByte = reader.ReadU8();
  const auto nameLength = reader.ReadU8();
  if (!proof || !majorVersion || !minorByte || !nameLength) return std::nullopt;
  const auto name = reader.Read(*nameLength);
  if (!name) return std::nullopt;

  Hello hello{*proof, *majorVersion, *minorByte, AsText(*name)};
  // The nonce can be read only once the version is known. Protocol 3 and sub-version 2 keep an
  // empty one, which SendsApiVersion and BuildSealedBlock rely on.
  if (SpeaksProtocol4(hello, kNonceSubVersion)) {
    const auto nonce = reader.Read(sizeof(HelloNonce));
    if (!nonce) return std::nullopt;
    hello.nonce = *nonce;
  }
  return hello;
}

// Short keys need both the server's flag and the agent's request; a request that the flag does not
// allow gets full keys rather than a refusal. In protocol 4 the flags alone pick RC2 or RC4.
std::optional<Terms> ChooseTerms(const Hello& hello, unsigned char flags) {
  const bool shortKeysAllowed = (flags & QX_HANDSHAKE_ALLOW_56_BITS) != 0;
  if (SpeaksProtocol4(hello, kOldestSubVersion)) {
    return Terms{(flags & QX_HANDSHAKE_USE_RC2) != 0 ? Cipher::Rc2 : Cipher::Rc4,
                 shortKeysAllowed && (hello.minorByte & kShortKeysBit) != 0};
  }
  if (hello.majorVersion == kProtocol3 && hello.minorByte % kProtocol3ShortKeysStep == kProtocol3Minor) {
    return Terms{Cipher::Tea, shortKeysAllowed && hello.minorByte >= kProtocol3ShortKeysStep};
  }
  return std::nullopt;
}

bool ProvesSecret(const Hello& hello, std::string_view secret) {
  // Anyone can prove the empty secret, and as a previous one it would get them the current secret.
  if (secret.empty()) return false;
  // The proof hashes the name's exact bytes. An agent that hashed its name in lower case but sent
  // it in mixed case passes the first comparison, and one that hashed it as sent passes the
  // second.
  return EqualsInConstantTime(hello.proof, Proof(secret, ToLower(hello.hostName))) ||
         EqualsInConstantTime(hello.proof, Proof(secret, hello.hostName));
}

Bytes BuildReply(const Hello& hello, const Terms& terms, std::string_view secret, const ReplyNonce& nonce,
                 const SessionKeys& keys, const PushedSecret& pushed) {
  Scratch scratch;
  ByteWriter reply(scratch);
  if (terms.cipher == Cipher::Tea) {
    WriteProtocol3Reply(reply, terms, secret, nonce, keys);
  } else {
    // States the server's own sub-version, whatever the hello's was. RC2 with short keys gives
    // 0x05 + 0x80 + 0x40 = 0xC5.
    std::uint8_t flags = kOwnSubVersion;
    if (terms.shortKeys) flags |= kShortKeysBit;
    if (terms.cipher == Cipher::Rc2) flags |= kRc2Bit;
    // The nonce goes ahead of the block in clear because OpenReply needs it to derive the seal's
    // key.
    reply.WriteU8(kProtocol4).WriteU8(flags).Write(nonce);
    reply.Write(BuildSealedBlock(hello, secret, nonce, keys, pushed));
  }
  return Copy(reply);
}

std::optional<OpenedReply> OpenReply(ByteSpan message, std::string_view secret,
                                     const HelloNonce& helloNonce) {
  ByteReader reader(message);
  if (reader.ReadU8() != kProtocol4) return std::nullopt;
  // A missing flags byte becomes 0, whose sub-version fails the next test.
  const std::uint8_t flags = reader.ReadU8().value_or(0);
  ReplyNonce nonce{};
  if ((flags & kSubVersionBits) != kOwnSubVersion || !ReadInto(reader, nonce)) return std::nullopt;

  CRC2CryptoProviderTLI seal = SealCipher(secret, nonce, kOwnSubVersion);
  Scratch scratch;
  // After a failed decryption the span is empty, and ParseSealedBlock turns it down at its first
  // field.
  auto block = ParseSealedBlock(Decrypt(seal, reader.Rest(), scratch));
  // The echo ties the reply to this run: one made for another hello nonce is refused even under
  // the right secret.
  if (!block || !EqualsInConstantTime(block->echo, helloNonce)) return std::nullopt;
  const Terms terms{(flags & kRc2Bit) != 0 ? Cipher::Rc2 : Cipher::Rc4, (flags & kShortKeysBit) != 0};
  return OpenedReply{terms, std::move(*block)};
}

std::optional<SealedBlock> ParseSealedBlock(ByteSpan plain) {
  ByteReader reader(plain);
  SealedBlock block;
  if (!ReadInto(reader, block.keys.material) || !ReadInto(reader, block.keys.iv) ||
      !ReadInto(reader, block.keys.check) || !ReadInto(reader, block.echo)) {
    return std::nullopt;
  }
  // Required even when nothing is pushed, so the shortest block accepted has 72 + 4 = 76 bytes.
  const auto pushedLength = reader.ReadU32();
  if (!pushedLength) return std::nullopt;
  if (*pushedLength == 0) return block;

  const auto time = reader.ReadU32();
  // The text is whatever remains, and must match the length exactly: 10 announced bytes are
  // refused when 9 or 11 are there.
  const std::string_view text = AsText(reader.Rest());
  // A text that would be cut, at a NUL or for its length, would replace a good secret with a wrong one.
  if (!time || text.size() != *pushedLength || UsableText(text).size() != text.size()) return std::nullopt;
  block.pushed.text = text;
  block.pushed.time = *time;
  return block;
}

Bytes BuildConfirmation(CCryptoProviderTLI& cipher, std::uint32_t apiVersion,
                        const ConfirmationFiller& filler, const CheckValue& check) {
  Scratch scratch;
  ByteWriter plain(scratch);
  plain.WriteU16(kOwnSubVersion).WriteU16(kProtocol4).WriteU32(apiVersion).Write(filler);
  // False because OpenReply yields RC2 or RC4, never TEA. The plain message comes to 2 + 2 + 4 +
  // 24 + 8 = 40 bytes.
  plain.Write(Answer(check, false));
  return Encrypt(cipher, plain.Written());
}

std::optional<std::uint32_t> OpenConfirmation(CCryptoProviderTLI& cipher, ByteSpan message,
                                              const Terms& terms, const CheckValue& check) {
  Scratch scratch;
  ByteReader reader(Decrypt(cipher, message, scratch));
  if (!reader.Skip(kConfirmationVersionSize)) return std::nullopt;
  // Needs no test of its own: with fewer than 4 bytes left here, skipping the 24 filler bytes
  // fails too.
  const auto apiVersion = reader.ReadU32();
  CheckValue answer;
  if (!reader.Skip(sizeof(ConfirmationFiller)) || !ReadInto(reader, answer)) return std::nullopt;
  // The expected answer is worked out again from the server's own check value, in the form of the
  // protocol in use. The API version is let out only after this.
  if (!EqualsInConstantTime(answer, Answer(check, terms.cipher == Cipher::Tea))) return std::nullopt;
  return apiVersion;
}

}  // namespace qx::handshake
