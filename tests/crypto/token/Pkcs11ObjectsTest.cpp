// Expected bytes come from tests/vectors/des3_secret.py, and for "abc" from the digests' standards.
#include <gmock/gmock.h>

#include <array>
#include <string>

#include "crypto/CryptoFactories.h"
#include "crypto/SharedProviders.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "crypto/pkcs11/PKCS11CryptoToken.h"
#include "tests/robustness/WatchedHeap.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

using enum CryptoResult;

constexpr CryptoKeyAlg kDes3 = CryptoKeyAlg::Des3;

CryptoItem Item(std::string_view text) { return InputItem(AsBytes(text)); }

// Collects what a series of operations produces.
class Output {
 public:
  // The previous item is collected first because all items share one buffer, which the next
  // operation overwrites.
  CryptoItem* Next() {
    Collect();
    item_ = OutputItem(buffer_);
    return &item_;
  }
  // Taking the text also empties it, so the next series of operations starts afresh.
  std::string Hex() {
    Collect();
    return std::exchange(hex_, {});
  }

 private:
  // The item is reset as it is read, so calling Next and then Hex does not count the same bytes
  // twice.
  void Collect() { hex_ += ToHex(BytesOf(std::exchange(item_, {}))); }

  std::array<std::uint8_t, 64> buffer_{};
  CryptoItem item_;
  std::string hex_;
};

class Pkcs11ObjectsTest : public testing::Test {
 protected:
  // The token can be fetched only after SetUpLibrary. The member fixture_ already exists by then,
  // since members are constructed before this body runs.
  Pkcs11ObjectsTest() {
    TestToken::SetUpLibrary();
    token_ = CryptoGetToken();
  }

  // The value is fixed, so ciphertexts and digests made with this key can be compared with
  // constants.
  std::unique_ptr<CCryptoKey> KnownKey() const {
    auto key = CryptoCreateKey();
    EXPECT_EQ(key->SetValue(&value_, true), Success);
    return key;
  }

  // Goes straight to the PKCS#11 provider and leaves Init to the caller, so a test can pass its
  // own algorithm or token, or see how an object behaves when Init has failed.
  template <typename Object>
  static std::unique_ptr<Object> Uninitialized(CryptoObjectType type) {
    return CreateCryptoObject<Object>(CryptoGetGlobals().pkcs11Provider, type);
  }

  // This key belongs to the default provider, even though it is given the token. The PKCS#11
  // cipher and hash must refuse it.
  static std::unique_ptr<CCryptoKey> SoftwareKey() {
    auto key = CreateCryptoObject<CCryptoKey>(CryptoGetGlobals().defaultProvider, CryptoObjectType::Key);
    EXPECT_EQ(key->Init(kDes3, CryptoGetToken()), Success);
    return key;
  }

  TestToken fixture_{TestToken::Content::Nothing};
  CCryptoToken* token_ = nullptr;
  const Bytes keyBytes_ = TestToken::HostKey();
  // Built from keyBytes_, which must therefore stay declared above it: members are initialized in
  // the order of declaration.
  const CryptoItem value_ = InputItem(keyBytes_);
  const CryptoItem iv_ = Item("12345678");
  Output out_;
};

TEST_F(Pkcs11ObjectsTest, LabelNamesOneKey) {
  ASSERT_EQ(token_->CreateKey(kDes3, &value_, "one", false), Success);
  EXPECT_EQ(token_->CreateKey(kDes3, &value_, "one", false), Duplicate);
  EXPECT_EQ(token_->GenerateKey(kDes3, "one", false), Duplicate);
  EXPECT_EQ(token_->GenerateKey(CryptoKeyAlg::Bytes24, "two", false), Unsupported);
  // When the search for the label fails, it is unknown whether the name is free, so the error is
  // passed on and no key is made.
  fixture_.Fail("C_FindObjects", CKR_DEVICE_ERROR);
  EXPECT_EQ(token_->GenerateKey(kDes3, "one", false), Failure);
  fixture_.StopFailing();

  const auto key = CryptoCreateKey();
  EXPECT_EQ(key->LoadByLabel("two"), NotFound);
  EXPECT_EQ(key->LoadByLabel("one"), Success);
  // A null output only asks whether the object holds a key; after DetachHandle the same call gives
  // NotInitialized.
  EXPECT_EQ(key->GetValue(nullptr), Success);
  EXPECT_EQ(key->DetachHandle(), Success);
  EXPECT_EQ(key->GetValue(nullptr), NotInitialized);
}

TEST_F(Pkcs11ObjectsTest, TwoKeysUnderOneLabelCanBeFoundAndRemovedButNotUsed) {
  ASSERT_EQ(token_->GenerateKey(kDes3, "one", false), Success);
  ASSERT_EQ(token_->GenerateKey(kDes3, "two", true), Success);
  const auto renamed = CryptoCreateTokenObject();
  EXPECT_EQ(token_->FindKey(renamed.get(), CryptoKeyAlg::Bytes16, "two"), Unsupported);
  ASSERT_EQ(token_->FindKey(renamed.get(), kDes3, "two"), Success);
  // Creating a key under a used label is refused, so renaming is the way to get two keys with one
  // name.
  ASSERT_EQ(token_->SetLabel(renamed.get(), "one"), Success);

  const auto key = CryptoCreateKey();
  EXPECT_EQ(key->LoadByLabel("one"), Duplicate);
  EXPECT_EQ(key->GetValue(nullptr), NotInitialized);

  const auto first = CryptoCreateTokenObject();
  // Duplicate still leaves one of the two keys in the object, so that it can be destroyed. That
  // ends the ambiguity, and the load below succeeds.
  EXPECT_EQ(token_->FindKey(first.get(), kDes3, "one"), Duplicate);
  EXPECT_EQ(token_->DestroyObject(first.get()), Success);
  EXPECT_EQ(token_->DestroyObject(first.get()), InvalidHandle);
  EXPECT_EQ(key->LoadByLabel("one"), Success);
}

TEST_F(Pkcs11ObjectsTest, UnnamedKeysExistSideBySideAndEndWithTheirObjects) {
  {
    // Two keys with the same value and no label do not count as duplicates.
    const auto first = KnownKey();
    const auto second = KnownKey();
    EXPECT_EQ(CryptoCreateKey()->Generate(false), Success);
  }
  // The three keys ended with their objects at the close of the block, and their sessions with
  // them.
  EXPECT_EQ(CryptoCreateKey()->LoadByLabel(""), NotFound);
  EXPECT_EQ(fixture_.Controls().openSessions, 1);
}

TEST_F(Pkcs11ObjectsTest, CipherWorksWholeAndInSteps) {
  const std::string expected = "5596c02a29eb024fb398e0f1e9da855f";
  const auto key = KnownKey();
  const auto cipher = CryptoCreateCipher();
  // Fourteen characters are padded to two blocks, hence the 16 bytes expected.
  const CryptoItem plain = Item("attack at dawn");
  ASSERT_EQ(cipher->SetKey(key.get()), Success);
  ASSERT_EQ(cipher->EncryptInit(&iv_), Success);
  EXPECT_EQ(cipher->Encrypt(&plain, out_.Next()), Success);
  EXPECT_EQ(out_.Hex(), expected);

  const Bytes bytes = FromHex(expected);
  const CryptoItem encrypted = InputItem(bytes);
  ASSERT_EQ(cipher->DecryptInit(&iv_), Success);
  // How the token divides the text between update and final does not matter, since out_ joins both
  // parts before the comparison.
  EXPECT_EQ(cipher->DecryptUpdate(&encrypted, out_.Next()), Success);
  EXPECT_EQ(cipher->DecryptFinal(out_.Next()), Success);
  EXPECT_EQ(out_.Hex(), ToHex(BytesOf(plain)));
}

TEST_F(Pkcs11ObjectsTest, CipherKeepsToOneMessageAndOneToken) {
  const auto key = KnownKey();
  const auto cipher = CryptoCreateCipher();
  EXPECT_EQ(cipher->SetKey(nullptr), BadArgument);
  // A new key object without a value is refused just like a null pointer.
  EXPECT_EQ(cipher->SetKey(CryptoCreateKey().get()), BadArgument);
  EXPECT_EQ(cipher->SetKey(SoftwareKey().get()), BadArgument);
  ASSERT_EQ(cipher->SetKey(key.get()), Success);
  EXPECT_EQ(cipher->EncryptUpdate(&iv_, out_.Next()), NotInitialized);
  EXPECT_EQ(cipher->EncryptInit(nullptr), BadArgument);

  ASSERT_EQ(cipher->EncryptInit(&iv_), Success);
  // A message under way blocks the other direction until it is finished.
  EXPECT_EQ(cipher->DecryptInit(&iv_), Busy);
  EXPECT_EQ(cipher->DecryptFinal(out_.Next()), NotInitialized);
  CryptoItem small;
  EXPECT_EQ(cipher->Encrypt(&iv_, &small), BadArgument);
  small = {out_.Next()->data, 8};
  // The 8 bytes of input need 16 with padding, so room for 8 is too little. Neither this refusal
  // nor the one before ends the message, and the same call succeeds below with a larger buffer.
  EXPECT_EQ(cipher->Encrypt(&iv_, &small), Failure);
  EXPECT_EQ(small.length, 8u);
  EXPECT_EQ(cipher->Encrypt(&iv_, out_.Next()), Success);
  // The successful Encrypt has ended the message, so there is nothing left to finish.
  EXPECT_EQ(cipher->EncryptFinal(out_.Next()), NotInitialized);
}

TEST_F(Pkcs11ObjectsTest, DigestsTextsAndKeys) {
  const struct {
    CryptoHashAlg algorithm;
    const char* ofText;
    const char* ofKey;
  } kCases[] = {
      {CryptoHashAlg::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ea3734bf1a3868df47a5be845f02c425dfd3e895"},
      {CryptoHashAlg::Md5, "900150983cd24fb0d6963f7d28e17f72", "873674bc4155b29f534bceae631b333d"},
  };
  const auto key = KnownKey();
  const CryptoItem text = Item("abc");
  for (const auto& [algorithm, ofText, ofKey] : kCases) {
    const auto hash = Uninitialized<CCryptoHash>(CryptoObjectType::Hash);
    ASSERT_EQ(hash->Init(algorithm, token_), Success);
    EXPECT_EQ(hash->Digest(&text, out_.Next()), Success);
    EXPECT_EQ(out_.Hex(), ofText);

    EXPECT_EQ(hash->DigestInit(), Success);
    // The refused key must not disturb the digest under way, which goes on with the right key and
    // gives the expected value.
    EXPECT_EQ(hash->DigestKey(SoftwareKey().get()), BadArgument);
    EXPECT_EQ(hash->DigestKey(key.get()), Success);
    EXPECT_EQ(hash->DigestFinal(out_.Next()), Success);
    EXPECT_EQ(out_.Hex(), ofKey);

    // The key's own digest must agree with the one made through a hash object.
    EXPECT_EQ(key->DigestValue(algorithm, out_.Next()), Success);
    EXPECT_EQ(out_.Hex(), ofKey);
  }
}

TEST_F(Pkcs11ObjectsTest, GeneratorMayRefuseSeeds) {
  const auto random = CryptoCreateRandom();
  // A token that takes no seeds is no error for the caller, while other failures, such as a
  // removed device, are reported.
  fixture_.Fail("C_SeedRandom", CKR_RANDOM_SEED_NOT_SUPPORTED);
  EXPECT_EQ(random->Seed(&iv_), Success);
  fixture_.Fail("C_SeedRandom", CKR_DEVICE_REMOVED);
  EXPECT_EQ(random->Seed(&iv_), TokenAbsent);
}

TEST_F(Pkcs11ObjectsTest, ObjectsNeedATokenAndTheirAlgorithm) {
  const auto key = Uninitialized<CCryptoKey>(CryptoObjectType::Key);
  EXPECT_EQ(key->Init(kDes3, nullptr), Unsupported);
  EXPECT_EQ(key->Init(CryptoKeyAlg::Bytes16, token_), Unsupported);
  EXPECT_EQ(key->DigestValue(CryptoHashAlg::Md5, out_.Next()), NotInitialized);
  const auto cipher = Uninitialized<CCryptoCipher>(CryptoObjectType::Cipher);
  EXPECT_EQ(cipher->Init(CryptoCipherAlg::Rc4, token_), Unsupported);
  // After a failed Init the cipher stays unusable and repeats Unsupported.
  EXPECT_EQ(cipher->EncryptInit(&iv_), Unsupported);
  const auto random = Uninitialized<CCryptoRandom>(CryptoObjectType::Random);
  EXPECT_EQ(random->Init(CryptoRandomAlg::Own, token_), BadArgument);
  EXPECT_EQ(random->Generate(out_.Next()), Failure);
}

TEST_F(Pkcs11ObjectsTest, CloseEndsEverySessionUnlessTheLogoutFails) {
  const auto key = KnownKey();
  fixture_.Fail("C_Logout", CKR_DEVICE_REMOVED);
  EXPECT_EQ(token_->Close(), TokenAbsent);
  // A failed logout leaves the token open and logged in, so Close can be tried again.
  EXPECT_TRUE(token_->IsOpened() && token_->IsLoggedIn());

  fixture_.StopFailing();
  EXPECT_EQ(token_->Close(), Success);
  EXPECT_FALSE(token_->IsOpened() || token_->IsLoggedIn());
  // No session is left even though the key object still exists.
  EXPECT_EQ(fixture_.Controls().openSessions, 0);
  EXPECT_EQ(token_->Open(nullptr), Success);
  EXPECT_EQ(token_->Login(TestToken::kPassphrase), Success);
}

// Somebody else closed the token's own session, so the module refuses to close it again. The sessions of the
// token's keys and ciphers must end all the same.
TEST_F(Pkcs11ObjectsTest, CloseEndsEverySessionEvenWhenTheTokensOwnIsGone) {
  // Reopening makes the token's own session the latest one, so its handle can be read. Each handle
  // must be read before the next object opens another session.
  ASSERT_EQ(token_->Close(), Success);
  ASSERT_EQ(token_->Open(nullptr), Success);
  const CK_SESSION_HANDLE own = fixture_.Controls().lastSession;
  const auto key = KnownKey();
  const CK_SESSION_HANDLE ofKey = fixture_.Controls().lastSession;
  const auto cipher = CryptoCreateCipher();
  const CK_SESSION_HANDLE ofCipher = fixture_.Controls().lastSession;
  ASSERT_EQ(fixture_.Controls().openSessions, 3);
  const CK_FUNCTION_LIST& module = *CPKCS11CryptoProvider::Of(token_)->Functions();
  ASSERT_EQ(module.C_CloseSession(own), CKR_OK);

  // The error is reported and the token still counts as open, but the sessions of the key and the
  // cipher have been closed.
  EXPECT_EQ(token_->Close(), Failure);
  EXPECT_TRUE(token_->IsOpened());
  EXPECT_EQ(fixture_.Controls().openSessions, 0);
  for (const CK_SESSION_HANDLE session : {ofKey, ofCipher}) {
    EXPECT_EQ(module.C_CloseSession(session), CKR_SESSION_HANDLE_INVALID);
  }
}

TEST(Pkcs11ProviderTest, CreatesNothingWhenMemoryRunsOut) {
  CPKCS11CryptoProvider provider;
  // The range covers the object types 0 to 6; a type with a higher number would need a higher
  // limit.
  for (int type = 0; type <= 6; ++type) {
    const auto kind = static_cast<CryptoObjectType>(type);
    const long before = LiveBlocks();
    Shortage shortage(Shortage::Lasting, 0);
    EXPECT_FALSE(shortage.During([&] { return provider.CreateObject(kind) != nullptr; })) << type;
    // Without this check, a type that allocates nothing during the shortage would go unnoticed.
    EXPECT_TRUE(shortage.WasFelt()) << type;
    EXPECT_EQ(LiveBlocks(), before) << type;
    // Success with memory available shows that the shortage caused the refusal, not an unsupported
    // type.
    EXPECT_TRUE(provider.CreateObject(kind)) << type;
  }
}

}  // namespace
}  // namespace qx::test
