// Stored secrets, with a token for the "{DES3}" form. The input's first line is tried as a stored text and as
// a secret to store. Any further lines are a host registration file, into which that secret is rolled.
#include <string>

#include "base/Text.h"
#include "config/QxConfigFile.h"
#include "config/QxConfigFileManagerList.h"
#include "config/StoredSecret.h"
#include "crypto/Base64.h"
#include "crypto/CryptoProviderString.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

constexpr std::int64_t kRollTime = 1'700'000'000;

void Decode(std::string_view stored) {
  const auto secret = DecodeStoredSecret(stored);
  if (secret && FormOfStoredSecret(stored) != SecretForm::Plain) {
    Check(!secret->empty() && UpToNul(*secret) == *secret);
  }
}

void TryForm(SecretForm form, std::string_view text) {
  // Nothing vouches for either cipher's text, so any bytes get as far as the padding, and some further.
  Decode(std::string(PrefixOf(form)).append(Base64Encode(AsBytes(text))));

  const std::string_view secret = UpToNul(text);
  const SecretString stored = EncodeStoredSecret(form, secret).value();
  Check(stored.size() < StoredSecretSize(form, secret.size()));
  Check(DecodeStoredSecret(stored).value_or("") == secret);
}

void TryTea(std::string_view text) {
  const CCryptoProviderString cipher("phrase");
  char digits[2 * kSharedSecretSize];
  char plain[kSharedSecretSize];
  cipher.DecryptString(text, plain);
  Check(IsTerminated(plain));
  if (cipher.EncryptString(text, digits)) {
    Check(cipher.DecryptString(digits, plain) && TextOf(plain) == UpToNul(text));
  }
}

// The lines of a file but for the secret and its time.
SecretString OtherLines(std::string_view text) {
  CQxConfigFile file;
  Check(file.Parse(text));
  file.RemoveAttr("sharedsecret");
  file.RemoveAttr("sharedsecrettime");
  return file.Text();
}

// A secret that was written reads back and disturbs no other line. One that was not leaves the file alone.
void Roll(std::string_view secret, std::string_view before) {
  static const TempDir folder;
  const std::string path = folder.Write("host.conf", before);
  CQxConfigFileManagerList managers;
  CQxConfigFileManager& manager = *managers.GetManager(path.c_str());
  bool written = false;
  const bool accepted = manager.UpdateSharedSecret(secret, kRollTime, written);
  const std::string after = ReadFile(path);

  char read[kSharedSecretSize] = {};
  std::int64_t time = 0;
  const bool readable = manager.ReadSharedSecret(read, time);
  if (!written) return Check(after == before);
  Check(accepted && readable && TextOf(read) == secret && time == kRollTime);
  Check(OtherLines(after) == OtherLines(before));
}

struct TokenInUse : TestToken {
  TokenInUse() { SetUpLibrary(); }
};

}  // namespace

void Fuzz(ByteSpan input) {
  static const TokenInUse token;
  std::string_view file = AsText(input);
  const std::string_view line = TakeUntil(file, '\n');
  if (!file.empty()) return Roll(line, file);
  Decode(line);
  TryForm(SecretForm::Rc2, line);
  TryForm(SecretForm::Des3, line);
  TryTea(line);
}

}  // namespace qx::test
