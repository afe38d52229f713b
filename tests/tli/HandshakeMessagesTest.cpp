// Both sides' messages against bytes from tests/vectors/handshake.py.
#include "tli/HandshakeMessages.h"

#include <gtest/gtest.h>

#include <numeric>

#include "QxDeployment.h"
#include "tests/support/Helpers.h"
#include "tests/tli/HandshakeVectors.h"

namespace qx::test {
namespace {

using namespace handshake;

// Fills an array with consecutive bytes, wrapping from 255 to 0, so that a test can name a whole
// nonce or key by its first byte.
template <typename Array>
Array CountingFrom(std::uint8_t start) {
  Array bytes{};
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

// These stand in for random values and must equal what the script used, or none of the recorded
// bytes would match.
const auto kHelloNonce = CountingFrom<HelloNonce>(pinned::kHelloNonceStart);
const auto kReplyNonce = CountingFrom<ReplyNonce>(pinned::kReplyNonceStart);
const SessionKeys kKeys{CountingFrom<SecretArray<48>>(pinned::kMaterialStart),
                        CountingFrom<SecretArray<8>>(pinned::kIvStart),
                        CountingFrom<CheckValue>(pinned::kCheckStart)};

// The check value to which, under this build's mask, the script's confirmation is the answer.
CheckValue AnsweredByTheScript(CheckValue check) {
  // The two masks cancel out when the build's own is applied later. For a check byte 5, a script
  // mask 1 and a build mask 2, this gives 6; masked with 2 that is 4, the same as the script's 5 ^
  // 1. With equal masks nothing changes.
  for (const int i : {0, 2, 4, 6}) check[i] ^= pinned::kCheckMask ^ deployment::kHandshakeCheckMask;
  return check;
}

// The result depends on what the cipher has processed before, as RC4 moves on with each byte. The
// tests therefore call this in the order of the recorded exchange.
std::string EncryptToHex(CCryptoProviderTLI& cipher, std::string_view text) {
  auto length = static_cast<int>(text.size());
  Bytes out(cipher.GetOutputLength(length));
  cipher.Encrypt(AsBytes(text).data(), length, out.data());
  return ToHex(ByteSpan(out).first(length));
}

// Without the zeros that TEA pads with.
std::string DecryptHex(CCryptoProviderTLI& cipher, std::string_view digits) {
  Bytes bytes = FromHex(digits);
  auto length = static_cast<int>(bytes.size());
  // Decrypts in place. If there is no zero byte, find returns npos and substr keeps the whole
  // text.
  cipher.Decrypt(bytes.data(), length, bytes.data());
  const std::string_view text = AsText(ByteSpan(bytes).first(length));
  return std::string(text.substr(0, text.find('\0')));
}

TEST(HandshakeMessages, TheAgentSpeaksThePinnedBytes) {
  EXPECT_EQ(ToHex(BuildHello(Proof(pinned::kSecret, pinned::kHost), pinned::kHost, kHelloNonce)),
            pinned::kRc4.hello);

  // Only replies to the agent's own kind of hello are listed here. A reply for an older
  // sub-version lacks the push field, and OpenReply refuses it.
  for (const auto& pin : {pinned::kRc4, pinned::kRc4Short, pinned::kRc2, pinned::kRc2Short, pinned::kPush}) {
    SCOPED_TRACE(pin.name);
    const auto reply = OpenReply(FromHex(pin.reply), pinned::kSecret, kHelloNonce);
    ASSERT_TRUE(reply);
    EXPECT_STREQ(reply->block.pushed.text.c_str(), pin.pushes ? pinned::kPushedSecret : "");
    EXPECT_EQ(reply->block.pushed.time, pin.pushes ? pinned::kPushedTime : 0);

    const auto cipher = MakeCipher(reply->terms);
    // The side matters: the agent's sending direction has to be the server's receiving one. The
    // server's test below keys the same exchange from the other end.
    KeyCipher(*cipher, reply->terms, reply->block.keys, Side::Agent);
    const auto filler = CountingFrom<ConfirmationFiller>(pinned::kFillerStart);
    const CheckValue check = AnsweredByTheScript(reply->block.keys.check);
    // Confirmation, request and answer pass through one cipher in this order, as on a connection.
    // Swapping them would change the bytes.
    EXPECT_EQ(ToHex(BuildConfirmation(*cipher, pinned::kApiVersion, filler, check)), pin.confirmation);
    EXPECT_EQ(EncryptToHex(*cipher, pinned::kRequest), pin.request);
    EXPECT_EQ(DecryptHex(*cipher, pin.answer), pinned::kAnswer);
  }
}

TEST(HandshakeMessages, TheServerSpeaksThePinnedBytes) {
  for (const auto& pin :
       {pinned::kRc4, pinned::kRc4Short, pinned::kRc2, pinned::kRc2Short, pinned::kPush, pinned::kSubVersion4,
        pinned::kSubVersion3, pinned::kSubVersion2, pinned::kProtocol3, pinned::kProtocol3Short}) {
    SCOPED_TRACE(pin.name);
    const Bytes message = FromHex(pin.hello);
    const auto hello = ParseHello(message);
    ASSERT_TRUE(hello);
    EXPECT_TRUE(ProvesSecret(*hello, pinned::kSecret));
    // The terms follow from the hello and the server's flags together, and they decide the reply's
    // layout, the cipher and its keys.
    const auto terms = ChooseTerms(*hello, pin.serverFlags);
    ASSERT_TRUE(terms);
    // An empty PushedSecret means that the reply carries no new secret.
    const auto pushed =
        pin.pushes ? PushedSecret{pinned::kPushedSecret, pinned::kPushedTime} : PushedSecret{};
    EXPECT_EQ(ToHex(BuildReply(*hello, *terms, pinned::kSecret, kReplyNonce, kKeys, pushed)), pin.reply);

    const auto cipher = MakeCipher(*terms);
    KeyCipher(*cipher, *terms, kKeys, Side::Server);
    // No check value makes up for another protocol 3 byte: such a build must refuse the script's answer.
    const bool answers =
        terms->cipher != Cipher::Tea || deployment::kHandshakeV3CheckByte == pinned::kV3CheckByte;
    // The keys are those of the reply, but the check value is adjusted so that a build with
    // another mask can still use the recorded confirmation.
    EXPECT_EQ(OpenConfirmation(*cipher, FromHex(pin.confirmation), *terms, AnsweredByTheScript(kKeys.check)),
              answers ? std::optional(pinned::kApiVersion) : std::nullopt);
    EXPECT_EQ(DecryptHex(*cipher, pin.request), pinned::kRequest);
    EXPECT_EQ(EncryptToHex(*cipher, pinned::kAnswer), pin.answer);
  }
}

TEST(HandshakeMessages, AHelloNeedsEveryByteOfItsFields) {
  for (const auto& pin : {pinned::kRc4, pinned::kSubVersion3, pinned::kSubVersion2, pinned::kProtocol3}) {
    // Takes off one byte at a time down to an empty message, so that a missing length check
    // anywhere in the parser would show.
    for (Bytes hello = FromHex(pin.hello); !hello.empty();) {
      hello.pop_back();
      EXPECT_FALSE(ParseHello(hello)) << pin.name << " cut to " << hello.size();
    }
  }
}

TEST(HandshakeMessages, AReplyMustBeWholeAndAnswerThisHelloUnderThisSecret) {
  const Bytes good = FromHex(pinned::kPush.reply);
  const auto opens = [](ByteSpan reply) {
    return OpenReply(reply, pinned::kSecret, kHelloNonce).has_value();
  };
  const auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes changed = good;
    changed[at] = value;
    return changed;
  };
  // Makes sure that the refusals below come from the change made and not from the recording
  // itself.
  ASSERT_TRUE(opens(good));

  // The secret and the hello's nonce are not in the reply in readable form, yet a change of either
  // must make it invalid.
  EXPECT_FALSE(OpenReply(good, "another secret", kHelloNonce));
  EXPECT_FALSE(OpenReply(good, pinned::kSecret, HelloNonce{})) << "a replay";
  EXPECT_FALSE(opens(with(0, 3)));
  EXPECT_FALSE(opens(with(1, 4)));
  // Byte 2 is the first byte of the nonce from which the key for the sealed part is derived.
  EXPECT_FALSE(opens(with(2, 0))) << "another nonce, and so another key";
  EXPECT_FALSE(opens(FromHex(pinned::kSubVersion4.reply))) << "sealed well, but without the push field";
  // Each shorter length is tried, from nothing up to one byte less than the whole.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(opens(ByteSpan(good).first(size))) << size;
  }
}

TEST(HandshakeMessages, ASealedBlockHoldsExactlyTheSecretThatItAnnounces) {
  const auto repeat = [](int count) { return ToHex(Bytes(count, 's')); };
  // The push field is a length of 4 bytes and, unless that is zero, a time of 4 bytes and the
  // text. An expected length of 0 means a valid block without a secret, while nullopt means that
  // the block is refused. The limit lies between 000000ff, which is 255, and 00000100, which is
  // 256.
  const struct {
    const char* name;
    std::string pushField;
    std::optional<std::size_t> pushedLength;
  } kCases[] = {
      {"none", "00000000", 0},
      {"the longest", "000000ff 00000001" + repeat(255), 255},
      {"length cut", "000000", std::nullopt},
      {"time cut", "00000001 0000", std::nullopt},
      {"text cut", "00000003 00000001" + repeat(2), std::nullopt},
      {"bytes behind the text", "00000003 00000001" + repeat(4), std::nullopt},
      {"too long", "00000100 00000001" + repeat(256), std::nullopt},
      {"negative", "ffffffff 00000001", std::nullopt},
      {"a NUL in the text", "00000003 00000001 730073", std::nullopt},
  };
  for (const auto& test : kCases) {
    // The 72 bytes in front take the place of the block's fixed part, whose content does not
    // matter here. The text must then fill the rest exactly, neither shorter nor longer than
    // announced.
    const auto block = ParseSealedBlock(FromHex(repeat(72) + test.pushField));
    EXPECT_EQ(block ? std::optional(block->pushed.text.size()) : std::nullopt, test.pushedLength)
        << test.name;
  }
}

}  // namespace
}  // namespace qx::test
