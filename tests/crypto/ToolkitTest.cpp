// The object model as the toolkit provider implements it. Vectors that name no publication were made by
// tests/vectors/ciphers.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "crypto/CryptoObjects.h"
#include "crypto/toolkit/BSAFECryptoProvider.h"
#include "tests/support/FakeEntropy.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using enum CryptoResult;
using testing::Each;

// Drives the toolkit provider through its object model, where an object is created, stamped with
// its provider and type, and initialized with an algorithm before it can be used. The fixture's
// Make does these steps, and MakeCipher also binds a key. Data goes in and out through Item, which
// owns a buffer and is at the same time the descriptor that the calls expect. Calls answer with a
// CryptoResult, and many tests check that a refused call leaves the object ready for the right
// one.
constexpr std::string_view kMessage = "The quick brown fox";
constexpr char kKey[] = "0102030405060708090a0b0c0d0e0f101112131415161718";
constexpr char kIv[] = "a0a1a2a3a4a5a6a7";

// Bytes with the item that describes them.
struct Item : CryptoItem {
  // The descriptor is set in the body because it points into bytes, which is constructed only
  // after the base class.
  explicit Item(Bytes content) : bytes(std::move(content)) { CryptoItem::operator=(OutputItem(bytes)); }
  // The filling is neither zero nor likely output, so a test can tell a wiped buffer from an
  // untouched one.
  explicit Item(std::size_t capacity) : Item(Bytes(capacity, 0xEE)) {}
  explicit Item(std::string_view hex) : Item(FromHex(hex)) {}
  // A copied descriptor would still point into the first item's buffer.
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // Allows a temporary to be passed as a pointer, since its address cannot be taken with &. The
  // temporary lives until the end of the whole call expression.
  CryptoItem* Get() { return this; }
  // Shows only as many bytes as the descriptor's length says, while the bytes member is the whole
  // buffer.
  std::string Hex() const { return ToHex(BytesOf(*this)); }

  Bytes bytes;
};

class Toolkit : public testing::Test {
 protected:
  template <typename Object, typename Algorithm>
  std::unique_ptr<Object> Make(CryptoObjectType type, Algorithm algorithm) {
    // The cast is unchecked, so Object must be the class that belongs to type.
    std::unique_ptr<Object> object(static_cast<Object*>(provider_.CreateObject(type).release()));
    object->Stamp(CryptoProviderId::Toolkit, type, &provider_);
    // No algorithm used here has the value 3. The refusal must leave the object open for the
    // proper Init that follows.
    EXPECT_EQ(object->Init(static_cast<Algorithm>(3), nullptr), Unsupported);
    EXPECT_EQ(object->Init(algorithm, nullptr), Success);
    return object;
  }
  auto MakeKey(CryptoKeyAlg algorithm) { return Make<CCryptoKey>(CryptoObjectType::Key, algorithm); }
  auto MakeHash(CryptoHashAlg algorithm) { return Make<CCryptoHash>(CryptoObjectType::Hash, algorithm); }
  auto MakeRandom(CryptoRandomAlg algorithm) {
    return Make<CCryptoRandom>(CryptoObjectType::Random, algorithm);
  }

  // The key gets its value only after it was bound.
  auto MakeCipher(CryptoCipherAlg algorithm, const char* key = kKey) {
    auto cipher = Make<CCryptoCipher>(CryptoObjectType::Cipher, algorithm);
    // Triple DES wants its own kind of key, while the other two take 24 plain bytes.
    keys_.push_back(
        MakeKey(algorithm == CryptoCipherAlg::Des3Cbc ? CryptoKeyAlg::Des3 : CryptoKeyAlg::Bytes24));
    EXPECT_EQ(cipher->SetKey(keys_.back().get()), Success);
    // The value is set as not extractable, so these tests also show that a cipher can use a key
    // that it may not give out.
    EXPECT_EQ(keys_.back()->SetValue(Item(key).Get(), false), Success);
    return cipher;
  }

  CBSAFECryptoProvider provider_;
  // Ciphers are bound to keys by plain pointer, so the fixture keeps the keys alive until the test
  // is over.
  std::vector<std::unique_ptr<CCryptoKey>> keys_;
  Item iv_{kIv};
  // Item reads text as hex digits, so the message has to be turned into hex first.
  Item message_{ToHex(AsBytes(kMessage))};
};

TEST(CryptoException, KnowsNoCodeAbove21) {
  // 22 and 1000 both become 2, but -1 is kept: only the upper end is limited.
  for (const auto& [given, held] : {std::pair{21, 21}, {22, 2}, {1000, 2}, {-1, -1}}) {
    EXPECT_EQ(static_cast<int>(CCryptoExc(given).GetCode()), held);
  }
}

TEST_F(Toolkit, TheProviderHasNoTokens) {
  EXPECT_EQ(provider_.Init("argument"), BadArgument);
  EXPECT_EQ(provider_.Init(nullptr), Success);
  EXPECT_FALSE(provider_.IsTokenProvider());
  for (const int type : {1, 2, 7}) EXPECT_FALSE(provider_.CreateObject(static_cast<CryptoObjectType>(type)));
  CCryptoObject* another = provider_.CreateObject(CryptoObjectType::Provider).release();
  EXPECT_TRUE(dynamic_cast<CBSAFECryptoProvider*>(another));
  // CreateObject hands over ownership, and CryptoDeleteObject is the other way to end an object
  // besides the smart pointer.
  CryptoDeleteObject(another);

  const auto key = MakeKey(CryptoKeyAlg::Des3);
  EXPECT_EQ(key->LoadByLabel("label"), Unsupported);
  EXPECT_EQ(key->DetachHandle(), NotApplicable);
}

// Feeds the input in pieces, each of which is worked on in place.
std::string InPieces(CCryptoCipher& cipher, bool encrypt, const Bytes& in, std::size_t pieceSize) {
  std::string result;
  for (ByteReader reader(in); reader.Remaining() > 0;) {
    const ByteSpan piece = reader.Read(std::min(pieceSize, reader.Remaining())).value();
    // A block held back from earlier pieces may come out together with this one, hence 8 bytes
    // more than the piece.
    Item out(piece.size() + 8);
    // The input describes the front of the output's own buffer, so the cipher reads and writes the
    // same memory.
    const CryptoItem same = InputItem(ByteWriter(out.bytes).Write(piece).Written());
    EXPECT_EQ(encrypt ? cipher.EncryptUpdate(&same, &out) : cipher.DecryptUpdate(&same, &out), Success);
    result += out.Hex();
  }
  Item last(8);
  EXPECT_EQ(encrypt ? cipher.EncryptFinal(&last) : cipher.DecryptFinal(&last), Success);
  return result + last.Hex();
}

TEST_F(Toolkit, CiphersGiveThePinnedBytesHoweverTheInputIsSplit) {
  const std::pair<CryptoCipherAlg, const char*> kCases[] = {
      {CryptoCipherAlg::Rc2Cbc, "5c09275b18de3b9da207ed872b51932eca31c6e60a15fb6d"},
      {CryptoCipherAlg::Rc4, "51fd805f9485d25f1b4eb8bacbc5b531b9b149"},
      {CryptoCipherAlg::Des3Cbc, "9856223d17db2b65a8f6c8a5ec803cac4e26e38bd21d7352"},
  };
  for (const auto& [algorithm, expected] : kCases) {
    const CryptoItem* iv = algorithm == CryptoCipherAlg::Rc4 ? nullptr : &iv_;
    // This runs from single bytes to the whole text at once, across every position of a block
    // boundary.
    for (std::size_t pieceSize = 1; pieceSize <= 24; ++pieceSize) {
      // A new cipher for each size, because RC4 refuses a second stream under the same key.
      const auto cipher = MakeCipher(algorithm);
      ASSERT_EQ(cipher->EncryptInit(iv), Success);
      EXPECT_EQ(InPieces(*cipher, true, message_.bytes, pieceSize), expected) << pieceSize;
      // RC4 allows this on the same cipher because each direction has its own single stream.
      ASSERT_EQ(cipher->DecryptInit(iv), Success);
      EXPECT_EQ(InPieces(*cipher, false, FromHex(expected), pieceSize), message_.Hex()) << pieceSize;
    }
  }
}

TEST_F(Toolkit, Rc4MatchesRfc6229AndServesOneStream) {
  const auto cipher = MakeCipher(CryptoCipherAlg::Rc4);
  Item zeros(Bytes(16));
  EXPECT_EQ(cipher->EncryptInit(&iv_), BadArgument);
  ASSERT_EQ(cipher->EncryptInit(nullptr), Success);
  EXPECT_EQ(cipher->Encrypt(&zeros, &zeros), Success);
  // Encrypting zeros yields the bare key stream, which is what the RFC lists.
  EXPECT_EQ(zeros.Hex(), "0595e57fe5f0bb3c706edac8a4b2db11");
  // Starting again would repeat the key stream, and two messages under one stream give away their
  // difference.
  EXPECT_EQ(cipher->EncryptInit(nullptr), AlreadyInitialized);
}

TEST_F(Toolkit, Des3MatchesSp80067UnderANewIv) {
  const auto cipher =
      MakeCipher(CryptoCipherAlg::Des3Cbc, "0123456789abcdef 23456789abcdef01 456789abcdef0123");
  Item padding(16);
  ASSERT_EQ(cipher->EncryptInit(&iv_), Success);
  // An empty message still gets a full block of padding. It also moves the chain on, so the next
  // result is right only if the new IV really replaces the old one.
  EXPECT_EQ(cipher->Encrypt(Item("").Get(), &padding), Success);
  EXPECT_EQ(padding.length, 8U);

  Item out(16);
  ASSERT_EQ(cipher->EncryptInit(Item(Bytes(8)).Get()), Success);
  EXPECT_EQ(cipher->Encrypt(Item("5468652071756663").Get(), &out), Success);
  // The second block is padding, which the published vector does not include, so only the first 8
  // bytes are compared.
  EXPECT_THAT(out.Hex(), testing::StartsWith("a826fd8ce53b855f"));
}

TEST_F(Toolkit, AnOpenMessageOutlastsMisuseAndASmallOutput) {
  const auto cipher = MakeCipher(CryptoCipherAlg::Rc2Cbc);
  Item out(24);
  EXPECT_EQ(cipher->EncryptUpdate(&message_, &out), NotInitialized);
  EXPECT_EQ(cipher->EncryptInit(Item(7).Get()), BadArgument);
  EXPECT_EQ(cipher->EncryptInit(nullptr), BadArgument);
  ASSERT_EQ(cipher->EncryptInit(&iv_), Success);

  // While a message is open, neither direction can start another. Otherwise the new IV would break
  // the one under way.
  EXPECT_EQ(cipher->EncryptInit(Item(8).Get()), Busy);
  EXPECT_EQ(cipher->DecryptInit(&iv_), Busy);
  EXPECT_EQ(cipher->Decrypt(&message_, &out), NotInitialized);
  EXPECT_EQ(cipher->Encrypt(nullptr, &out), BadArgument);
  EXPECT_EQ(cipher->Encrypt(&message_, Item(15).Get()), OutputTooSmall);
  // 19 bytes are padded to 24, so 23 is the largest size that must fail. The refusals may not take
  // in any input, or the correct bytes below would not come out.
  EXPECT_EQ(cipher->Encrypt(&message_, Item(23).Get()), OutputTooSmall);

  EXPECT_EQ(cipher->Encrypt(&message_, &out), Success);
  EXPECT_EQ(out.Hex(), "5c09275b18de3b9da207ed872b51932eca31c6e60a15fb6d");
  // Encrypt has finished the message by itself, so nothing is left for EncryptFinal.
  EXPECT_EQ(cipher->EncryptFinal(&out), NotInitialized);
}

TEST_F(Toolkit, AMessageThatDoesNotDecryptLeavesNothingAndBlocksNothing) {
  const std::pair<const char*, CryptoResult> kCases[] = {
      {"9856223d17db2b65a8f6c8a5ec803cac", Failure},
      {"9856223d17db2b65a8f6c8a5ec803cac4e", BadInputLength},
      {"", BadInputLength},
      {"9856223d17db2b65a8f6c8a5ec803cac4e26e38bd21d7352", Success},
  };
  const auto cipher = MakeCipher(CryptoCipherAlg::Des3Cbc);
  for (const auto& [encrypted, result] : kCases) {
    // Room for the 19 bytes of text is enough, though 24 bytes come out of the blocks before the
    // padding is removed.
    Item out(kMessage.size());
    // All the cases share one cipher. This would return Busy if a failed message stayed open.
    ASSERT_EQ(cipher->DecryptInit(&iv_), Success);
    EXPECT_EQ(cipher->Decrypt(Item(encrypted).Get(), &out), result) << encrypted;
    // The whole buffer is searched, not just the reported length, so text left behind by a failed
    // call would be found.
    EXPECT_EQ(AsText(out.bytes).starts_with("The"), result == Success) << encrypted;
  }
}

TEST_F(Toolkit, ACipherRefusesKeysThatItCannotUse) {
  const auto cipher = Make<CCryptoCipher>(CryptoObjectType::Cipher, CryptoCipherAlg::Des3Cbc);
  const auto key = MakeKey(CryptoKeyAlg::Bytes16);
  EXPECT_EQ(cipher->EncryptInit(&iv_), Failure) << "no key";
  EXPECT_EQ(cipher->SetKey(key.get()), Success);
  EXPECT_EQ(cipher->EncryptInit(&iv_), Failure) << "no value";
  EXPECT_EQ(key->Generate(true), Success);
  // The key has 16 bytes and triple DES needs 24.
  EXPECT_EQ(cipher->EncryptInit(&iv_), Failure) << "too short";

  // Stamped with another provider's id, the same object is no longer accepted, neither by the
  // cipher nor by the hash.
  key->Stamp(CryptoProviderId::Pkcs11, CryptoObjectType::Key, nullptr);
  EXPECT_EQ(cipher->SetKey(key.get()), BadArgument);
  EXPECT_EQ(MakeHash(CryptoHashAlg::Md5)->DigestKey(key.get()), BadArgument);
}

TEST_F(Toolkit, AKeyTakesOneValueOfItsOwnForm) {
  const auto key = MakeKey(CryptoKeyAlg::Des3);
  Item out(32);
  EXPECT_EQ(key->SetValue(nullptr, true), BadArgument);
  EXPECT_EQ(key->SetValue(Item(16).Get(), true), BadArgument);
  // The first 16 bytes are good and only the third DES key is weak, so each part needs its own
  // check. The zeros are weak only once their parity bits are set.
  for (const char* weak : {"0000000000000000", "1f1f1f1f0e0e0e0e", "01fe01fe01fe01fe"}) {
    EXPECT_EQ(key->SetValue(Item(std::string(kKey, 32) + weak).Get(), true), Failure) << weak;
  }
  EXPECT_EQ(key->GetValue(&out), NotInitialized);

  EXPECT_EQ(key->SetValue(Item(kKey).Get(), true), Success);
  // The refused values left the key empty, so this one is taken. From here on the value is fixed,
  // and Generate cannot replace it either.
  EXPECT_EQ(key->SetValue(Item(kKey).Get(), true), AlreadyInitialized);
  EXPECT_EQ(key->Generate(true), AlreadyInitialized);
  EXPECT_EQ(key->GetValue(Item(23).Get()), BadArgument);
  EXPECT_EQ(key->GetValue(&out), Success);
  // Each byte comes back with odd parity: 03 has two bits set and becomes 02, and 06 becomes 07.
  EXPECT_EQ(out.Hex(), "0102020404070708080b0b0d0d0e0e101013131515161619");
}

TEST_F(Toolkit, AKeyThatIsNotExtractableGivesNothingAway) {
  const auto key = MakeKey(CryptoKeyAlg::Bytes24);
  ASSERT_EQ(key->Generate(false), Success);
  Item out(32);
  EXPECT_EQ(key->GetValue(&out), NotExtractable);
  // A digest of the value would also tell something about it, so both ways to make one are closed.
  EXPECT_EQ(MakeHash(CryptoHashAlg::Sha1)->DigestKey(key.get()), NotExtractable);
  EXPECT_EQ(key->DigestValue(CryptoHashAlg::Sha1, &out), NotExtractable);
  // The buffer began as 0xEE, so the zeros show that a refusal clears it.
  EXPECT_THAT(out.bytes, Each(0));
}

TEST_F(Toolkit, EveryWayToDigestAKeyCoversItsValueAlone) {
  const auto key = MakeKey(CryptoKeyAlg::Bytes24);
  ASSERT_EQ(key->SetValue(Item(kKey).Get(), true), Success);
  EXPECT_EQ(key->DigestValue(static_cast<CryptoHashAlg>(2), Item(32).Get()), Unsupported);

  for (const auto& [algorithm, expected] :
       {std::pair{CryptoHashAlg::Sha1, "bdbf90555239a2653c640bc273ce466eac2069d9"},
        {CryptoHashAlg::Md5, "147e88065f0c9f17a7ae174877e6c233"}}) {
    Item byKey(32);
    Item inSteps(32);
    Item atOnce(32);
    EXPECT_EQ(key->DigestValue(algorithm, &byKey), Success);

    const auto hash = MakeHash(algorithm);
    EXPECT_EQ(hash->DigestUpdate(&message_), Failure) << "not started";
    EXPECT_EQ(hash->DigestInit(), Success);
    EXPECT_EQ(hash->DigestKey(key.get()), Success);
    // 15 bytes are too few for either digest, 16 or 20 bytes. The digest stays open, so the next
    // call can still finish it.
    EXPECT_EQ(hash->DigestFinal(Item(15).Get()), OutputTooSmall);
    EXPECT_EQ(hash->DigestFinal(&inSteps), Success);
    EXPECT_EQ(hash->Digest(Item(kKey).Get(), Item(15).Get()), OutputTooSmall);
    EXPECT_EQ(hash->Digest(Item(kKey).Get(), &atOnce), Success);
    // The one-step digest works on the bare key bytes, so equal results show that no header or
    // length goes into the other two.
    EXPECT_THAT((std::array{byKey.Hex(), inSteps.Hex(), atOnce.Hex()}), Each(expected));
  }
}

TEST_F(Toolkit, ThreadsNeverDrawTheSameBytesFromTheSharedGenerator) {
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  // With the entropy fixed, only the generator's own state keeps the draws apart.
  const FakeEntropy fixed(1);
  std::vector<std::string> draws(kThreads * kEach);
  RunOnThreads(kThreads, [&](int thread) {
    for (int i = 0; i < kEach; ++i) {
      Item out(16);
      // MakeKey keeps nothing in the fixture, so threads may call it side by side. MakeCipher adds
      // to keys_ and could not be used here.
      const auto key = MakeKey(CryptoKeyAlg::Bytes16);
      EXPECT_EQ(i % 2 ? MakeRandom(CryptoRandomAlg::Shared)->Generate(&out) : key->Generate(true), Success);
      // In odd rounds the key has no value, and the failing call must leave out as the generator
      // filled it. Otherwise those draws would all look alike.
      key->GetValue(&out);
      draws[thread * kEach + i] = out.Hex();
    }
  });
  EXPECT_EQ(std::set(draws.begin(), draws.end()).size(), draws.size());
}

TEST_F(Toolkit, AGeneratorOfItsOwnTakesASeed) {
  const auto draw = [&](const char* seed) {
    // A new generator for each draw, so that only the seed and the entropy can make a difference.
    const auto random = MakeRandom(CryptoRandomAlg::Own);
    Item out(16);
    EXPECT_EQ(random->Seed(Item(seed).Get()), Success);
    EXPECT_EQ(random->Generate(&out), Success);
    return out.Hex();
  };
  // This runs before the entropy is fixed: a seed adds to the system's entropy and does not
  // replace it.
  EXPECT_NE(draw("01"), draw("01"));
  const FakeEntropy fixed(1);
  EXPECT_EQ(draw("01"), draw("01"));
  EXPECT_NE(draw("01"), draw("02"));
}

TEST_F(Toolkit, NothingIsGeneratedWithoutEntropy) {
  const FakeEntropy none([](MutableByteSpan) { return false; });
  EXPECT_EQ(MakeRandom(CryptoRandomAlg::Own)->Generate(Item(8).Get()), Failure);
  EXPECT_EQ(MakeRandom(CryptoRandomAlg::Shared)->Generate(Item(8).Get()), Failure);
  const auto key = MakeKey(CryptoKeyAlg::Bytes24);
  EXPECT_EQ(key->Generate(true), Failure);
  // The failed Generate left no value, so the key cannot be taken for a usable one.
  EXPECT_EQ(key->GetValue(Item(24).Get()), NotInitialized);
}

}  // namespace
}  // namespace qx::test
