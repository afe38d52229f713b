/*
 * Checks that a passphrase taken from an environment variable is served at most once, must fit the
 * buffer together with its NUL, and leaves a cleared buffer when it is refused.
 */
#include "crypto/Passphrase.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "platform/Process.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

TEST(PassphraseTest, EnvironmentServesOnce) {
  const struct {
    const char* variable;
    CryptoResult result;
    std::string passphrase;
  } kCases[] = {
      {"rpw:a:b", CryptoResult::Success, "a:b"},         {"rpw:", CryptoResult::Success, ""},
      {"rpw:1234567", CryptoResult::Success, "1234567"}, {"rpw:12345678", CryptoResult::OutputTooSmall, ""},
      {"RPW:abc", CryptoResult::BadArgument, ""},        {"abc", CryptoResult::BadArgument, ""},
  };
  for (auto [variable, result, passphrase] : kCases) {
    SCOPED_TRACE(variable);
    const ScopedEnvironment environment("ORAX_CMN_PINFO", variable);
    std::string buffer(8, 'x');
    // An empty buffer is refused before the variable is used up, so the next call still finds it.
    EXPECT_EQ(CryptoGetPassphrase(CryptoResult::Success, {}), CryptoResult::BadArgument);
    EXPECT_EQ(CryptoGetPassphrase(CryptoResult::Success, buffer), result);
    // Padding with NULs to 8 means that no 'x' may remain, even after a refusal.
    passphrase.resize(buffer.size());
    EXPECT_EQ(buffer, passphrase);
    EXPECT_EQ(platform::ReadEnvironment("ORAX_CMN_PINFO"), std::nullopt);
    EXPECT_EQ(std::getenv("ORAX_CMN_PINFO"), nullptr);
  }
}

}  // namespace
}  // namespace qx::test
