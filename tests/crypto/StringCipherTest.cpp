// The expected texts were made by tests/vectors/ciphers.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "QxDeployment.h"
#include "crypto/ConfounderChain.h"
#include "crypto/DefaultKey.h"
#include "crypto/RC2CryptoProviderString.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using Key = CRC2CryptoProviderString::Key;

// Checks the two text forms that CRC2CryptoProviderString writes. The plain form puts a confounder
// from ConfounderChain before the text, so it differs each time and only its decryption can be
// compared with a pinned text. The HMAC form is the same for the same text and key, so it is
// pinned both ways. The last test covers the built-in key, and kCipher is constant and shared by
// the tests and their threads.
constexpr char kText[] = "The quick brown fox";
constexpr char kPlainForm[] = "wi7nOM9N+beN8IexvyLMYYYFwERZ4BITcL9M16N6L/0=";
constexpr char kHmacForm[] = "2QfcgBwVtY+pjKYb0OYKyj2f+tjzBS+ryC8A/+JBvvHGBc9PRKaPew==";
const CRC2CryptoProviderString kCipher("pass phrase");

TEST(StringCipher, APhraseReplacesTheWholeKey) {
  Key key;
  // The phrase yields 20 of the 24 bytes and the rest must become zero. Any 0xFF left at the end
  // would show that part of the old key had survived.
  key.fill(0xFF);
  CRC2CryptoProviderString cipher(key);
  cipher.SetKeyFromPhrase("pass phrase");
  cipher.GetKey(key);
  EXPECT_EQ(ToHex(key), "735f11856325228746c3f9463ab8d1f8d537431400000000");
  EXPECT_EQ(CRC2CryptoProviderString(key).Decrypt(kPlainForm), kText);
}

TEST(StringCipher, ThePlainFormTellsFailureFromAnEmptyText) {
  // The empty text takes 16 bytes, 8 of confounder and 8 of padding. A single block holds at most
  // 7 bytes besides its padding, which is less than a confounder.
  const struct {
    const char* name;
    const char* encrypted;
    std::optional<std::string_view> text;
  } kCases[] = {
      {"a text", kPlainForm, kText},
      {"folded", " wi7nOM9N+beN8IexvyLM\r\n\tYYYFwERZ4BITcL9M16N6L/0=\n", kText},
      {"an empty text", "wi7nOM9N+bdMGyxCR/rGfA==", ""},
      {"short of a confounder", "234i5fF3j4k=", {}},
      {"no whole blocks", "wi7nOM9N+beN8Iex", {}},
      {"bad padding", "wi7nOM9N+beN8IexvyLMYYYFwERZ4BIT", {}},
      {"no base64", "{RC2}wi7nOM9N+bdMGyxCR/rGfA==", {}},
      {"nothing", "", {}},
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(kCipher.Decrypt(test.encrypted), test.text) << test.name;
    char out[sizeof kText] = "stale";
    kCipher.DecryptString(test.encrypted, out);
    // DecryptString leaves an empty string for a failure and for an empty text alike. Only the
    // optional from Decrypt tells them apart.
    EXPECT_EQ(out, test.text.value_or("")) << test.name;
  }
}

TEST(StringCipher, ConfoundersChainTheTextAndTheTime) {
  const FrozenClock clock(1'700'000'000);
  ConfounderChain chain;
  EXPECT_EQ(ToHex(chain.Next(kText)), "e3b0569a903fa078");
  // The time is frozen and the text is the same, so the difference comes from what the chain kept
  // of the first call.
  EXPECT_EQ(ToHex(chain.Next(kText)), "d61e6de4e8fa664a");
}

TEST(StringCipher, NoTwoEncryptionsAreAlikeEvenAtTheSameMoment) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  const FrozenClock clock;
  std::vector<SecretString> texts(kThreads * kEach);
  RunOnThreads(kThreads, [&](int thread) {
    // Each thread writes to its own 200 slots, so the vector needs no lock. With the clock frozen,
    // only the shared chain keeps the 800 texts apart.
    for (int i = 0; i < kEach; ++i) texts[thread * kEach + i] = kCipher.Encrypt(kText);
  });
  EXPECT_EQ(std::set<std::string_view>(texts.begin(), texts.end()).size(), texts.size());
}

TEST(StringCipher, TheHmacFormIsPinnedAndRefusesEveryChange) {
  EXPECT_EQ(kCipher.EncryptWithHmac(kText), kHmacForm);
  EXPECT_EQ(kCipher.DecryptWithHmac(kHmacForm), kText);

  for (std::size_t i = 0; kHmacForm[i] != '\0'; ++i) {
    std::string changed = kHmacForm;
    // Some changes must already fail in Base64. The last w becomes x, which alters only bits that
    // belong to no byte, so a lax decoder would return the same bytes and the HMAC would match.
    ++changed[i];
    EXPECT_FALSE(kCipher.DecryptWithHmac(changed)) << changed;
    EXPECT_FALSE(kCipher.DecryptWithHmac({kHmacForm, i})) << "cut at " << i;
  }
  EXPECT_FALSE(kCipher.DecryptWithHmac("edYKskKnN6yAYHTDYE4QXt5jzB21EZvl")) << "a right HMAC without padding";
  EXPECT_FALSE(kCipher.DecryptWithHmac("635ieAr+fRIlnajCsLcwRgSIq3839ZID")) << "short of an HMAC";
  EXPECT_FALSE(CRC2CryptoProviderString("another phrase").DecryptWithHmac(kHmacForm));
}

TEST(StringCipher, TheDocumentedSizesSufficeForEveryLength) {
  // 8 bytes of confounder and 8 of padding make 24 characters, and the NUL makes 25.
  EXPECT_EQ(CRC2CryptoProviderString::GetEncryptedLength(0), 25U);
  EXPECT_EQ(CRC2CryptoProviderString::GetHmacEncryptedLength(10), 54U);
  for (std::string text; text.size() < 50; text += 'x') {
    std::vector<char> plainForm(CRC2CryptoProviderString::GetEncryptedLength(text.size()));
    kCipher.EncryptString(text, plainForm);
    EXPECT_EQ(kCipher.Decrypt(plainForm.data()), std::string_view(text));

    std::vector<char> hmacForm(CRC2CryptoProviderString::GetHmacEncryptedLength(text.size()));
    std::vector<char> out(text.size() + 1, '?');
    std::size_t length = 0;
    EXPECT_TRUE(kCipher.EncryptStringHmac(text, hmacForm));
    EXPECT_TRUE(kCipher.DecryptHmac(hmacForm.data(), length, out));
    EXPECT_EQ(out.data(), text);
    // The length counts the NUL, so it is one more than the text.
    EXPECT_EQ(length, out.size());
  }
}

TEST(StringCipher, NeverCutsAResultToFit) {
  // Both buffers have room for the characters but not for the NUL. The old content must go too, so
  // that no caller takes it for a result.
  char encrypted[sizeof kHmacForm - 1] = "stale";
  char text[sizeof kText - 1] = "stale";
  EXPECT_FALSE(kCipher.EncryptStringHmac(kText, encrypted));
  EXPECT_FALSE(kCipher.DecryptStringHmac(kHmacForm, text));
  EXPECT_STREQ(encrypted, "");
  EXPECT_STREQ(text, "");
  // An empty span has no room even for a NUL, so it must be refused without a write.
  EXPECT_FALSE(kCipher.EncryptStringHmac(kText, {}));
}

TEST(DefaultKey, IsTheDeploymentsConstantUnderItsPad) {
  Bytes repeatedPad;
  // An empty pad would never fill the key, so the loop is skipped for it. A shorter pad repeats
  // and is cut to the key's size below.
  while (!deployment::kDefaultKeyPad.empty() && repeatedPad.size() < Key().size()) {
    repeatedPad.insert(repeatedPad.end(), deployment::kDefaultKeyPad.begin(),
                       deployment::kDefaultKeyPad.end());
  }
  repeatedPad.resize(Key().size());

  Key key;
  EXPECT_EQ(CryptoApplyDefaultKeyPad(key), CryptoGetDefaultKeyPadLength() > 0 ? 0 : -1);
  EXPECT_EQ(ToHex(key), ToHex(repeatedPad));

  EXPECT_EQ(CryptoGetDefaultRC2Key(key), 0);
  EXPECT_EQ(DefaultStringCipher().Decrypt(CRC2CryptoProviderString(key).Encrypt(kText)), kText);
  // Applying the pad a second time takes it off again and leaves the bare constant.
  CryptoApplyDefaultKeyPad(key);
  EXPECT_EQ(ToHex(key), ToHex(deployment::kDefaultKeyConstant));
}

}  // namespace
}  // namespace qx::test
