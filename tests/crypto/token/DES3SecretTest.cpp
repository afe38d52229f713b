// Expected texts and bytes come from tests/vectors/des3_secret.py.
#include "crypto/DES3Secret.h"

#include <gmock/gmock.h>

#include <string>

#include "crypto/CryptoFactories.h"
#include "crypto/HostKey.h"
#include "crypto/SharedProviders.h"
#include "crypto/pkcs11/Cryptoki.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

using enum CryptoResult;
using Outcome = std::pair<CryptoResult, std::string>;

// The output starts as 'x' characters, so a failed call passes only if it has zeroed the whole
// buffer. On success c_str() cuts the text at its first NUL.
Outcome Apply(decltype(CryptoEncryptDES3Secret) function, std::string_view in, std::size_t room) {
  std::string out(room, 'x');
  const CryptoResult result = function(in, out);
  if (result != Success) {
    EXPECT_EQ(out, std::string(room, '\0'));
  }
  return {result, out.c_str()};
}

Outcome Encrypt(std::string_view secret, std::size_t room = 256) {
  return Apply(CryptoEncryptDES3Secret, secret, room);
}

Outcome Decrypt(std::string_view text, std::size_t room = 256) {
  return Apply(CryptoDecryptDES3Secret, text, room);
}

class DES3SecretTest : public testing::Test {
 protected:
  DES3SecretTest() { TestToken::SetUpLibrary(); }

  TestToken token_;
};

TEST_F(DES3SecretTest, ReadsAnIndependentlyMadeText) {
  EXPECT_EQ(Decrypt(TestToken::kStoredSecret), Outcome(Success, TestToken::kSecret));
  CryptoHostIV iv{};
  ASSERT_EQ(CryptoGetHostKeyIV(iv), Success);
  EXPECT_EQ(ToHex(iv), "512bbc689d27ed65");
}

TEST_F(DES3SecretTest, RoundTripsUnderAFreshConfounder) {
  for (const std::size_t length : {0, 1, 7, 8, 9, 255, 1008, 3000}) {
    SCOPED_TRACE(length);
    const std::string secret(length, 's');
    // For 8 characters this gives 7 + 4 * (26 / 3) = 39: six for the prefix, 32 of Base64 and one
    // for the NUL. It can be more than needed: 7 characters also get 39, though their 16 bytes
    // make only 24 characters of Base64.
    const std::size_t room = 7 + 4 * ((length + 18) / 3);
    const auto [result, text] = Encrypt(secret, room);
    ASSERT_EQ(result, Success);
    EXPECT_NE(Encrypt(secret, room).second, text);
    // Decryption gets just as much room as the Base64 part is long, for example 32 characters for
    // a secret of 8.
    EXPECT_EQ(Decrypt(text, text.size() - kCryptoDES3Prefix.size()), Outcome(Success, secret));
  }
  // The one session left is the token's own; the calls above must have closed those they opened.
  EXPECT_EQ(token_.Controls().openSessions, 1);
}

TEST_F(DES3SecretTest, RefusesBadTextsAndSmallOutputs) {
  EXPECT_EQ(Decrypt("{des3}X4bRBkHsmzGXQ4KyX62tSEQvKtAQWR84").first, BadArgument);
  EXPECT_EQ(Decrypt("{DES3}").first, BadArgument);
  EXPECT_EQ(Decrypt("{DES3}not*base64").first, BadArgument);
  // Twelve characters decode to one whole block, but its 7 bytes of content are fewer than the
  // eight-byte confounder that precedes a secret.
  EXPECT_EQ(Decrypt("{DES3}O/pjIF5AIv8=").first, BadArgument);  // decrypts to 7 bytes
  EXPECT_EQ(Decrypt("{DES3}AAAA").first, Failure);              // no whole block
  EXPECT_EQ(Decrypt(TestToken::kStoredSecret, 31).first, OutputTooSmall);

  // Eight characters make 24 bytes, which make 32 characters.
  EXPECT_EQ(Encrypt("12345678", 31).first, OutputTooSmall);
  // With 38 the 32 characters of Base64 fit, but not together with the prefix and the NUL, and the
  // error differs from the one for 31.
  EXPECT_EQ(Encrypt("12345678", 38).first, EncodingFailed);
  EXPECT_EQ(Encrypt("12345678", 39).first, Success);
}

TEST_F(DES3SecretTest, FailureOfTheTokenIsReportedAndLeavesNothingOpen) {
  for (const char* function : {"C_FindObjectsInit", "C_FindObjects", "C_FindObjectsFinal", "C_EncryptInit",
                               "C_GenerateRandom", "C_EncryptUpdate", "C_EncryptFinal"}) {
    token_.Fail(function, CKR_DEVICE_REMOVED);
    EXPECT_EQ(Encrypt("secret").first, TokenAbsent) << function;
  }
  // Decryption looks the key up too, so this loop relies on Fail replacing the earlier failure; a
  // lookup that still failed would give TokenAbsent.
  for (const char* function : {"C_DecryptInit", "C_Decrypt"}) {
    token_.Fail(function, CKR_USER_NOT_LOGGED_IN);
    EXPECT_EQ(Decrypt(TestToken::kStoredSecret).first, NotLoggedIn) << function;
  }
  token_.Fail("C_OpenSession", CKR_SESSION_COUNT);
  EXPECT_EQ(Encrypt("secret").first, OutOfMemory);
  EXPECT_EQ(Decrypt(TestToken::kStoredSecret).first, OutOfMemory);

  token_.StopFailing();
  EXPECT_EQ(Decrypt(TestToken::kStoredSecret).first, Success);
  EXPECT_EQ(token_.Controls().openSessions, 1);
}

// Each thread has a secret of its own, so state mixed up between threads would show as another
// thread's text.
TEST_F(DES3SecretTest, ServesManyThreads) {
  RunOnThreads(8, [](int thread) {
    const std::string secret = "secret " + std::to_string(thread);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Decrypt(Encrypt(secret).second), Outcome(Success, secret));
  });
}

TEST(HostKeyTest, NeedsAToken) {
  EXPECT_EQ(Encrypt("secret").first, Unsupported);
  EXPECT_EQ(Decrypt(TestToken::kStoredSecret).first, Unsupported);
  EXPECT_EQ(CryptoEnsureHostKey(true), TokenAbsent);
}

TEST(HostKeyTest, IsMadeOnceAndTheTestKeyIsNotKept) {
  // The IV outlives its token, and the other tests expect that of the usual key.
  {
    const TestToken usual;
    TestToken::SetUpLibrary();
    ASSERT_EQ(Encrypt("").first, Success);
  }
  const TestToken token(TestToken::Content::Nothing);
  TestToken::SetUpLibrary();
  // With false the call succeeds without making a host key, which is why the encryption below
  // finds none.
  EXPECT_EQ(CryptoEnsureHostKey(false), Success);
  EXPECT_EQ(CryptoCreateKey()->LoadByLabel("ORAX:QX:TestKey"), NotFound);
  EXPECT_EQ(Encrypt("secret").first, NotFound);

  ASSERT_EQ(CryptoEnsureHostKey(true), Success);
  const std::string text = Encrypt("secret").second;
  // A second call must keep the existing key, or the text made before it could no longer be
  // decrypted.
  EXPECT_EQ(CryptoEnsureHostKey(true), Success);
  EXPECT_EQ(Decrypt(text), Outcome(Success, "secret"));

  // The key is private, so without the login it is not to be had.
  ASSERT_EQ(CryptoGetToken()->Logout(), Success);
  EXPECT_EQ(Decrypt(text).first, NotFound);
}

}  // namespace
}  // namespace qx::test
