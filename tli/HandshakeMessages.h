// The three messages of the handshake, as plain bytes: nothing here touches a socket or draws a random byte.
//
//   hello         proof (16), major (1), minor (1), name length (1), host name, nonce (8)
//   reply         4 (1), flags (1), nonce (16), and the sealed block, under RC2 keyed from the secret:
//                   key material (48), IV (8), check value (8), the hello's nonce (8),
//                   length of a pushed secret (4), and unless that is 0: its time (4), its text
//   confirmation  under the session cipher:
//                   5 (2), 4 (2), API version (4), filler (24), answer to the check (8)
//
// Sub-version 2 has no hello nonce, and only sub-version 5 can push. Protocol 3 has a reply of its own:
//
//   reply         nonce (16), hidden as in RADIUS: key (16), check value (8),
//                 and for short keys, in clear: 11 (1), the start of the key (11)
//
// What returns bytes or a cipher throws std::bad_alloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "crypto/CryptoProviderTLI.h"
#include "crypto/Digest.h"

namespace qx::handshake {

inline constexpr int kLongestMessage = 1024;
inline constexpr std::size_t kLongestText = 255;  // a host name or a secret

using HelloNonce = std::array<std::uint8_t, 8>;
using ReplyNonce = std::array<std::uint8_t, 16>;
using CheckValue = SecretArray<8>;
using ConfirmationFiller = std::array<std::uint8_t, 24>;

// The part of a field that counts as a host name or a secret.
std::string_view UsableText(std::string_view field);

// ---- What the two sides agree on ----

enum class Cipher { Rc4, Rc2, Tea };  // TEA goes with protocol 3, and the others with protocol 4
enum class Side { Server = 0, Agent = 1 };

struct Terms {
  Cipher cipher = Cipher::Rc4;
  bool shortKeys = false;  // 56 bits instead of 128
};

struct SessionKeys {
  SecretArray<48> material;
  SecretArray<8> iv;
  CheckValue check;
};

struct PushedSecret {
  SecretString text;  // empty when none is pushed
  std::uint32_t time = 0;
};

std::unique_ptr<CCryptoProviderTLI> MakeCipher(const Terms& terms);
void KeyCipher(CCryptoProviderTLI& cipher, const Terms& terms, const SessionKeys& keys, Side side);

// ---- Hello ----

// Points into the message that it was parsed from.
struct Hello {
  int SubVersion() const;
  // Whether the proof is also tried against the previous and the alternate secret.
  bool KnowsRollover() const;
  bool AcceptsPush() const;
  bool SendsApiVersion() const { return !nonce.empty(); }

  ByteSpan proof;
  std::uint8_t majorVersion = 0;
  std::uint8_t minorByte = 0;
  std::string_view hostName;
  ByteSpan nonce;  // empty where the version has none
};

Md5Digest Proof(std::string_view secret, std::string_view hostName);
Bytes BuildHello(const Md5Digest& proof, std::string_view hostName, const HelloNonce& nonce);
// Nothing when the message is shorter than its fields.
std::optional<Hello> ParseHello(ByteSpan message);
// Nothing for a version that is not spoken here. `flags` are those of the exported Handshake.
std::optional<Terms> ChooseTerms(const Hello& hello, unsigned char flags);
bool ProvesSecret(const Hello& hello, std::string_view secret);

// ---- Reply ----

struct SealedBlock {
  SessionKeys keys;
  HelloNonce echo{};
  PushedSecret pushed;
};

struct OpenedReply {
  Terms terms;
  SealedBlock block;
};

// `secret` is the one that the hello proved. `pushed` goes only to a hello that accepts a push.
Bytes BuildReply(const Hello& hello, const Terms& terms, std::string_view secret, const ReplyNonce& nonce,
                 const SessionKeys& keys, const PushedSecret& pushed);
// Nothing unless the reply is well-formed, and answers that hello under that secret.
std::optional<OpenedReply> OpenReply(ByteSpan message, std::string_view secret, const HelloNonce& helloNonce);
std::optional<SealedBlock> ParseSealedBlock(ByteSpan plain);

// ---- Confirmation ----

// Both take the keyed session cipher. The first gives no bytes when that fails.
Bytes BuildConfirmation(CCryptoProviderTLI& cipher, std::uint32_t apiVersion,
                        const ConfirmationFiller& filler, const CheckValue& check);
// The API version field; nothing unless the message answers the check.
std::optional<std::uint32_t> OpenConfirmation(CCryptoProviderTLI& cipher, ByteSpan message,
                                              const Terms& terms, const CheckValue& check);

}  // namespace qx::handshake
