// The expected bytes were made by tests/vectors/ciphers.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "crypto/CryptoProviderTLI.h"
#include "crypto/RC2CryptoProviderTLI.h"
#include "crypto/RC4CryptoProviderTLI.h"
#include "tests/support/FakeEntropy.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using Cipher = std::unique_ptr<CCryptoProviderTLI>;
using testing::Each;
using testing::IsEmpty;

// Runs the three session ciphers through their common interface: the base class, which is TEA
// itself, and the RC2 and RC4 classes derived from it. Keyed makes a cipher for one side of a
// session, and Encrypt, Decrypt and Refuses hand it tightly sized buffers and read the result from
// the length, which the cipher changes in place; 0 means refused. RC4 carries state from message
// to message, so its two ends must see the same messages in the same order, and independent cases
// need fresh ciphers. The order of Kind matters, because its values index the tables of expected
// sizes.
enum Kind { Tea, Rc2, Rc4 };
enum Side { Server, Agent };
constexpr Kind kKinds[] = {Tea, Rc2, Rc4};

constexpr std::string_view kMessage = "The quick brown fox";
// 48 bytes, of which TEA gives back the first 16 as its key and RC2 the first 24. As a message
// they are whole blocks, so a refusal is not due to a broken length.
const Bytes kMaterial = FromHex(
    "0102030405060708090a0b0c0d0e0f101112131415161718 191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30");
const Bytes kIv = FromHex("a0a1a2a3a4a5a6a7");

Cipher Unkeyed(Kind kind) {
  if (kind == Rc2) return std::make_unique<CRC2CryptoProviderTLI>();
  if (kind == Rc4) return std::make_unique<CRC4CryptoProviderTLI>();
  return std::make_unique<CCryptoProviderTLI>();
}

Cipher Keyed(Kind kind, Side side, int bits = 128) {
  Cipher cipher = Unkeyed(kind);
  cipher->SetSessionKey(kMaterial.data(), kIv.data(), bits, side);
  return cipher;
}

// The buffers have just the size that the cipher asks for, so that the sanitizer sees any overrun.
Bytes Encrypt(CCryptoProviderTLI& cipher, ByteSpan in, bool inPlace = false) {
  int length = static_cast<int>(in.size());
  Bytes out(cipher.GetOutputLength(length));
  // The input goes to the front of the output buffer, which is the larger of the two, and the
  // cipher then works over it.
  if (inPlace) std::ranges::copy(in, out.begin());
  cipher.Encrypt(inPlace ? out.data() : in.data(), length, out.data());
  // Only the part that the cipher reports is kept, so a refusal comes out as an empty result.
  out.resize(length);
  return out;
}

Bytes Decrypt(CCryptoProviderTLI& cipher, ByteSpan in, bool inPlace = false) {
  int length = static_cast<int>(in.size());
  Bytes out(CCryptoProviderTLI::GetDecryptedLength(length));
  if (inPlace) std::ranges::copy(in, out.begin());
  cipher.Decrypt(inPlace ? out.data() : in.data(), length, out.data());
  out.resize(length);
  return out;
}

// Length 0, and nothing left behind in the output.
bool Refuses(CCryptoProviderTLI& cipher, ByteSpan in) {
  int length = static_cast<int>(in.size());
  // The buffer starts as zeros, so any plain text written before the refusal would show.
  Bytes out(in.size());
  cipher.Decrypt(in.data(), length, out.data());
  return length == 0 && out == Bytes(in.size());
}

TEST(SessionCipher, WritesAndReadsThePinnedBytes) {
  const struct {
    Kind kind;
    Side sender;
    int bits;
    const char* first;
    const char* second = first;  // only RC4 carries anything over from one message to the next
  } kCases[] = {
      {Tea, Server, 0, "1fd23b95dd96b7367d2bbb378937af6fd1e4f5fe494f4f4e"},
      {Rc2, Agent, 56, "d3bebf73c4f675224645dd47b727182cf8254dac7b2935d9"},
      {Rc2, Server, 112, "ae4f664ad852772a40485461ac541289ddb9b1b049ef6f9a"},
      {Rc2, Agent, 128, "d6c049e8a78c5f473e40d39f51d22844923785705b5a1b21"},
      {Rc4, Agent, 128, "8f88505be89fa581257f65d99dd7c796dd8dac78c47c774a1fffed92763afc6e64ea8dc4334ed8",
       "aa1406a1f3f48fba625959fc648ffe0d014a5b5cdebd121d0f73e38f114fb610e7725e418f450e"},
      {Rc4, Server, 128, "89df2fd65fc77025c5cbb2e527a07608177eab4f826ea8f207792211843ace76ca54b5d8d81808",
       "f94ea7d9f3fab45e798c0eb1e52cb0e441a5f939f79029a2f9f3c574dfbe5d441929152e7a66b9"},
      {Rc4, Agent, 56, "3c709e15f73572c0a41ee212d5cd686a69e599d45971d8a4939594164b11cdb327f23ccd32ae8f",
       "78669d7c73eea90d476dc2e8b0fee47caa12e707609df2adef0b37038978b475b216f1bc131c80"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.first);
    // TEA fills the last block with zeros and does not record the length, so 19 characters come
    // back as 24 bytes. RC2 and RC4 return the exact text.
    const std::string plain = std::string(kMessage).append(test.kind == Tea ? 5 : 0, '\0');
    for (const bool inPlace : {false, true}) {
      // Each pass needs a new pair, because RC4 writes the first expected text only with an unused
      // key stream.
      const Cipher sender = Keyed(test.kind, test.sender, test.bits);
      // The receiver takes the other side. RC4 writes different bytes for each direction, as the
      // two 128-bit rows show.
      const Cipher receiver = Keyed(test.kind, test.sender == Agent ? Server : Agent, test.bits);
      for (const char* expected : {test.first, test.second}) {
        EXPECT_EQ(ToHex(Encrypt(*sender, AsBytes(kMessage), inPlace)), expected);
        EXPECT_EQ(AsText(Decrypt(*receiver, FromHex(expected), inPlace)), plain);
      }
    }
  }
}

TEST(SessionCipher, CarriesMessagesOfEveryLengthBothWays) {
  for (const Kind kind : kKinds) {
    // One pair serves all the sizes, so RC4 must also stay in step across the empty message.
    const Cipher agent = Keyed(kind, Agent);
    const Cipher server = Keyed(kind, Server);
    for (const std::size_t size : {0, 1, 7, 8, 9, 16, 20, 21, 32784}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << size << " bytes");
      // In the order of Kind. For 16 bytes that is 16, 24 and 36: TEA adds nothing to whole
      // blocks, RC2 adds a full block of padding, and RC4 adds 20 bytes.
      const std::size_t wireSizes[] = {(size + 7) / 8 * 8, size / 8 * 8 + 8, size + 20};
      Bytes message(size, 0x5A);
      const Bytes request = Encrypt(*agent, message);
      // The reply is written before the request is read, so the two directions must not disturb
      // each other.
      const Bytes reply = Encrypt(*server, message, true);
      EXPECT_EQ(request.size(), wireSizes[kind]);
      if (kind == Tea) message.resize(request.size());
      EXPECT_EQ(Decrypt(*server, request, true), message);
      EXPECT_EQ(Decrypt(*agent, reply), message);
    }
  }
}

TEST(SessionCipher, Rc2RefusesBadPaddingAndBrokenBlocks) {
  CRC2CryptoProviderTLI cipher(kMaterial.data(), kIv.data(), 128);
  // The first four are whole blocks whose padding is wrong, the fifth is a good message without
  // its last byte, and the last is empty.
  for (const char* bad : {"c36583a42420c354c52092459ffbe8d8", "c36583a42420c354ef5bcb7ed54d31c8",
                          "c36583a42420c3547feda13e6061a0be", "c36583a42420c354ba21da0adf277e72",
                          "d6c049e8a78c5f473e40d39f51d22844923785705b5a1b", ""}) {
    EXPECT_TRUE(Refuses(cipher, FromHex(bad))) << bad;
  }
  // Refusals must not spoil the cipher. RC2 also reads here what it wrote itself, since its key
  // does not depend on the side.
  EXPECT_EQ(AsText(Decrypt(cipher, Encrypt(cipher, AsBytes(kMessage)))), kMessage);
}

TEST(SessionCipher, Rc4RefusesChangedCutReplayedAndReflectedMessages) {
  const Bytes sent = Encrypt(*Keyed(Rc4, Agent), AsBytes(kMessage));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    Bytes changed = sent;
    changed[i] ^= 1;
    // Each try gets a new server, so that the change alone causes the refusal and not a stream
    // moved on by the try before.
    EXPECT_TRUE(Refuses(*Keyed(Rc4, Server), changed)) << "changed at " << i;
    const Bytes cut(sent.begin(), sent.begin() + static_cast<int>(i));
    EXPECT_TRUE(Refuses(*Keyed(Rc4, Server), cut)) << "cut at " << i;
  }
  const Cipher server = Keyed(Rc4, Server);
  EXPECT_EQ(AsText(Decrypt(*server, sent)), kMessage);
  // The same bytes were accepted a moment ago. They fail now because the server's stream has moved
  // past them.
  EXPECT_TRUE(Refuses(*server, sent));
  // An agent expects the server's direction, so its own message sent back to it does not pass.
  EXPECT_TRUE(Refuses(*Keyed(Rc4, Agent), sent));
}

TEST(SessionCipher, WritesNothingWithoutAKey) {
  for (const Kind kind : kKinds) {
    const Cipher cipher = Unkeyed(kind);
    Bytes out(128, 0xEE);
    int encrypted = 24;
    int decrypted = 24;
    cipher->Encrypt(kMaterial.data(), encrypted, out.data());
    cipher->Decrypt(kMaterial.data(), decrypted, out.data());
    EXPECT_FALSE(cipher->HasKey());
    // Without a key TEA and RC2 leave the length as it was and only RC4 sets it to 0. A caller has
    // to ask HasKey, as the length does not tell.
    EXPECT_EQ(encrypted, kind == Rc4 ? 0 : 24);
    EXPECT_EQ(decrypted, 24);
    EXPECT_THAT(out, Each(0xEE));
  }
}

TEST(SessionCipher, SurvivesKeysThatItCannotUse) {
  // RC2 takes 1 to 1024 effective bits, and 7 bits are no whole byte of an RC4 key.
  for (const auto& [kind, bits] :
       {std::pair{Rc2, 0}, {Rc2, -1}, {Rc2, 1025}, {Rc4, 7}, {Rc4, -8}, {Rc4, 200}}) {
    const Cipher cipher = Keyed(kind, Agent, bits);
    EXPECT_THAT(Encrypt(*cipher, kMaterial), IsEmpty()) << bits;
    EXPECT_TRUE(Refuses(*cipher, kMaterial)) << bits;
  }
  for (const Kind kind : kKinds) {
    const Cipher cipher = Keyed(kind, Agent);
    // The good key set just before must be gone. Otherwise the cipher would go on under a key that
    // the caller meant to replace.
    cipher->SetSessionKey(nullptr, nullptr, 128, Agent);
    EXPECT_THAT(Encrypt(*cipher, kMaterial), IsEmpty());
  }
}

TEST(SessionCipher, SurvivesLengthsThatNoBufferHas) {
  for (const Kind kind : kKinds) {
    const Cipher cipher = Keyed(kind, Agent);
    std::uint8_t byte = 0;
    // INT_MAX - 3 is a positive length, but neither rounding it up to a block nor adding 20 bytes
    // fits an int. The buffer is a single byte, so any access beyond it would be an overrun.
    for (int length : {-1, INT_MIN, INT_MAX - 3}) {
      cipher->Encrypt(&byte, length, &byte);
      EXPECT_EQ(length, 0);
    }
    int length = -1;
    cipher->Decrypt(&byte, length, &byte);
    EXPECT_EQ(length, 0);
    EXPECT_LT(cipher->GetOutputLength(INT_MAX - 3), 0);
    // RC2 and RC4 answer a negative length as they do an empty message, with 8 and 20.
    EXPECT_EQ(cipher->GetOutputLength(-5), (std::array{59, 8, 20}[kind]));
  }
}

TEST(SessionCipher, GivesBackItsKey) {
  const auto keyOf = [](const CCryptoProviderTLI& cipher) {
    // The 0xEE bytes show how much is written: 16 bytes by TEA, 24 by RC2 and none by RC2 without
    // a key. RC4 writes 16 zeros and so does not hand out its key.
    Bytes key(24, 0xEE);
    cipher.GetSessionKey(key.data());
    return ToHex(key);
  };
  EXPECT_EQ(keyOf(CCryptoProviderTLI(kMaterial.data())), "0102030405060708090a0b0c0d0e0f10eeeeeeeeeeeeeeee");
  EXPECT_EQ(keyOf(*Keyed(Rc2, Agent)), "0102030405060708090a0b0c0d0e0f101112131415161718");
  EXPECT_EQ(keyOf(*Unkeyed(Rc2)), std::string(48, 'e'));
  EXPECT_EQ(keyOf(*Keyed(Rc4, Agent)), "00000000000000000000000000000000eeeeeeeeeeeeeeee");
}

// The seed is taken by value because TEA overwrites the caller's buffer, and here the caller
// passes shared constants.
Bytes DrawAfter(Kind kind, Bytes seed) {
  const Cipher cipher = Unkeyed(kind);
  cipher->SetRandomSeed(seed.data(), static_cast<int>(seed.size()));
  EXPECT_EQ(seed == Bytes(seed.size()), kind == Tea) << "only TEA wipes the seed";
  Bytes first(16);
  Bytes second(16);
  EXPECT_TRUE(cipher->GetRandomBytes(16, first.data()) && cipher->GetRandomBytes(16, second.data()));
  EXPECT_NE(first, second);
  return first;
}

TEST(SessionCipher, DrawsFromTheSystemAndTheSeed) {
  for (const Kind kind : kKinds) {
    // This must run before the entropy is fixed. The same seed gives different bytes only because
    // the system's entropy is mixed in.
    EXPECT_NE(DrawAfter(kind, kIv), DrawAfter(kind, kIv));
    const FakeEntropy fixed(1);
    EXPECT_EQ(DrawAfter(kind, kIv), DrawAfter(kind, kIv));
    EXPECT_NE(DrawAfter(kind, kIv), DrawAfter(kind, kMaterial));
  }
}

TEST(SessionCipher, SendsNothingUnderAKeyFromAFailedDraw) {
  const FakeEntropy none([](MutableByteSpan) { return false; });
  for (const Kind kind : kKinds) {
    const Cipher cipher = Unkeyed(kind);
    Bytes material(48);
    EXPECT_FALSE(cipher->GetRandomBytes(48, material.data()));
    // A failed draw marks the provider for good. The key set afterwards may come from that draw,
    // so nothing is encrypted or decrypted under it.
    EXPECT_TRUE(cipher->IsSpoiled());
    cipher->SetSessionKey(material.data(), kIv.data(), 128, Server);
    EXPECT_THAT(Encrypt(*cipher, AsBytes(kMessage)), IsEmpty());
    EXPECT_TRUE(Refuses(*cipher, kMaterial));
  }
}

}  // namespace
}  // namespace qx::test
