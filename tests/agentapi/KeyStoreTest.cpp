/*
 * Tests the store that encrypts and decrypts tokens with the keys 190 to 193. TokenUnder makes a
 * token directly with a given key, past the store, and TokenOf gets one from the store; comparing
 * the two, or letting the store open the first, shows which key it uses for what. Validity and age
 * are checked separately from the keys, the age with a frozen clock. The last test exchanges keys
 * while three threads decrypt.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "agentapi/QxAgentKeyStore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

constexpr char kText[] = "NAME=alice\t";
// These texts have 24 characters, so the 23 bytes that a test below takes from one are too few for
// a key.
const ByteSpan kKey190 = AsBytes("agent key number 190....");
const ByteSpan kKey191 = AsBytes("agent key number 191....");
const ByteSpan kKey192 = AsBytes("agent key number 192....");
const ByteSpan kKey193 = AsBytes("agent key number 193....");
const Bytes kZeros(QxAgentKeyStore::kKeySize);

// The same key and text give the same token, so the result can be compared with the store's own.
SecretString TokenUnder(ByteSpan key, std::string_view text = kText) {
  return CRC2CryptoProviderString(key.first<QxAgentKeyStore::kKeySize>()).EncryptWithHmac(text);
}

SecretString TokenOf(const QxAgentKeyStore& store, std::string_view text = kText) {
  std::vector<char> token(8192, '?');
  int length = static_cast<int>(token.size());
  const bool encrypted = store.EncryptToken(text, token.data(), length);
  // The length counts the closing NUL. The buffer has room enough for the longest text, so a
  // failure here is no lack of space and must set the length to 0.
  EXPECT_EQ(length, encrypted ? std::ssize(std::string_view(token.data())) + 1 : 0);
  return token.data();
}

TEST(KeyStore, BecomesValidWithAKeyThatCanEncrypt) {
  QxAgentKeyStore store;
  for (const ByteSpan noKey : {ByteSpan(), kKey192.first(23), ByteSpan(kZeros)}) {
    EXPECT_EQ(store.SetKey192(noKey), -1);
  }
  EXPECT_TRUE(store.IsStale());
  EXPECT_EQ(store.SetKey191(kKey191), 0);
  EXPECT_EQ(store.SetKey190(kKey190), 0);
  // Keys 190 and 191 serve for decryption alone, so they do not make the store valid. Either 192
  // or 193 does.
  EXPECT_FALSE(store.IsValid());
  EXPECT_EQ(store.SetKey193(kKey193), 0);
  EXPECT_TRUE(store.IsValid());
}

TEST(KeyStore, StaysFreshFor30Seconds) {
  const FrozenClock clock;
  QxAgentKeyStore store;
  // A key restarts the age even if it does not make the store valid. An age of exactly 30 seconds
  // is still fresh, 31 is not.
  store.SetKey191(kKey191);
  AdvanceClock(30s);
  EXPECT_FALSE(store.IsStale());
  AdvanceClock(1s);
  store.Touch();
  EXPECT_TRUE(store.IsStale()) << "only a valid store can be touched";

  store.SetKey192(kKey192);
  AdvanceClock(31s);
  EXPECT_TRUE(store.IsStale());
  store.Touch();
  EXPECT_FALSE(store.IsStale());

  // Clearing removes the keys but leaves the store valid and fresh: it then encrypts nothing and
  // no longer opens a token of the old key.
  store.Clear();
  EXPECT_TRUE(store.IsValid());
  EXPECT_FALSE(store.IsStale());
  EXPECT_EQ(TokenOf(store), "");
  EXPECT_FALSE(store.DecryptToken(TokenUnder(kKey192)));
}

TEST(KeyStore, CopiesTakeTheKeysButNotTheirAge) {
  // On the heap, because DeletingDestructor ends its life below. The copies are used after that,
  // so they must not depend on the source.
  auto* source = new QxAgentKeyStore("pass phrase");
  source->Touch();
  EXPECT_TRUE(source->IsValid());
  EXPECT_TRUE(source->IsStale());
  source->SetKey190(kKey190);

  const QxAgentKeyStore copied(*source);
  QxAgentKeyStore assigned;
  assigned.SetKey192(kKey192);
  // The target gets the source's keys but keeps the freshness that SetKey192 gave it one line
  // earlier. The copy above had no key set on it directly and counts as stale.
  assigned = *source;
  source->DeletingDestructor();

  const SecretString expected = CRC2CryptoProviderString("pass phrase").EncryptWithHmac(kText);
  EXPECT_TRUE(copied.IsValid());
  EXPECT_TRUE(copied.IsStale());
  EXPECT_FALSE(assigned.IsStale());
  EXPECT_EQ(TokenOf(copied), expected);
  EXPECT_EQ(TokenOf(assigned), expected);
}

TEST(KeyStore, GivesEachKeyItsRoleAndAnEmptySlotNone) {
  // Key 192 encrypts if it is there, and 193 stands in if it is not. With all four set, a token
  // under 193 does not open. Without 192, key 193 works alone, and tokens under 191 and 190 do not
  // open either.
  const struct {
    const char* name;
    QxAgentKeyStore::Update keys;
    std::vector<ByteSpan> decrypting;  // the first one encrypts
  } kCases[] = {
      {"all four", {kKey193, kKey191, kKey192, kKey190}, {kKey192, kKey191, kKey190}},
      {"192 alone", {.key192 = kKey192}, {kKey192}},
      {"no 191", {.key192 = kKey192, .key190 = kKey190}, {kKey192, kKey190}},
      {"no 192", {.key193 = kKey193, .key191 = kKey191, .key190 = kKey190}, {kKey193}},
      {"neither 192 nor 193", {.key191 = kKey191, .key190 = kKey190}, {}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    QxAgentKeyStore store;
    store.SetKeys(test.keys);
    EXPECT_EQ(TokenOf(store), test.decrypting.empty() ? SecretString() : TokenUnder(test.decrypting[0]));
    for (const ByteSpan key : {kKey190, kKey191, kKey192, kKey193, ByteSpan(kZeros)}) {
      // Spans have no equality operator, so the keys are compared as text.
      const bool opens = std::ranges::count(test.decrypting, AsText(key), AsText) > 0;
      EXPECT_EQ(store.DecryptToken(TokenUnder(key)) == kText, opens) << ToHex(key);
    }
  }
}

TEST(KeyStore, NamesTheSizeItNeedsAndNeverCutsAText) {
  QxAgentKeyStore store;
  store.SetKey192(kKey192);
  char token[174] = "untouched";
  int length = 173;
  EXPECT_FALSE(store.EncryptToken("", token, length));
  EXPECT_STREQ(token, "untouched");
  EXPECT_FALSE(store.EncryptToken(std::string(100, 'x'), token, length));
  // The size named is one more than the call needs: a length of 174 is enough below.
  EXPECT_EQ(length, 175);
  length = 174;
  EXPECT_TRUE(store.EncryptToken(std::string(100, 'x'), token, length));

  // The limit of 4095 characters holds in both directions. TokenUnder is not bound by it and so
  // can make the longer token that the store must refuse.
  const std::string longest(4095, 'x');
  EXPECT_EQ(store.DecryptToken(TokenOf(store, longest)), std::string_view(longest));
  EXPECT_EQ(TokenOf(store, longest + 'x'), "");
  EXPECT_FALSE(store.DecryptToken(TokenUnder(kKey192, longest + 'x')));

  // Only NULs at the end are padding; one inside would cut the text to what stands before it.
  std::string nulInside(5011, 'x');
  // Cut at this NUL, the text would be 11 characters long and slip under the limit. The 20-byte
  // piece used below is short enough anyway and must fail because of the NUL alone.
  nulInside[11] = '\0';
  // The first text has 4135 bytes but is accepted, because the 40 NULs at its end are removed
  // before the length counts.
  const struct {
    std::string plain;
    std::optional<std::string> decoded;
  } kCases[] = {
      {longest + std::string(40, '\0'), longest},
      {std::string(kText) + '\0', kText},
      {nulInside, std::nullopt},
      {nulInside.substr(0, 20), std::nullopt},
      {std::string(1, '\0') + kText, std::nullopt},
  };
  for (const auto& test : kCases) {
    const auto decoded = store.DecryptToken(TokenUnder(kKey192, test.plain));
    EXPECT_EQ(decoded ? std::optional<std::string>(*decoded) : std::nullopt, test.decoded)
        << test.plain.size() << " bytes";
  }
}

TEST(KeyStore, ATokenOpensThroughoutARollOver) {
  // The token's key moves between two slots, and is in one of them at every moment.
  const QxAgentKeyStore::Update updates[] = {{.key191 = kKey191, .key192 = kKey192},
                                             {.key191 = kKey192, .key192 = kKey191}};
  const SecretString token = TokenUnder(kKey192);
  QxAgentKeyStore store;
  store.SetKeys(updates[0]);
  // Thread 0 goes on exchanging keys until the last reader has finished, so the readers have an
  // exchange going on beside them throughout.
  std::atomic<int> readersLeft = 3;
  RunOnThreads(4, [&](int thread) {
    if (thread == 0) {
      // Both slots have to change in one step. Setting them one after the other could leave a
      // moment in which neither holds the token's key.
      for (unsigned turn = 0; readersLeft > 0; ++turn) store.SetKeys(updates[turn % 2]);
      return;
    }
    for (int i = 0; i < 500; ++i) EXPECT_EQ(store.DecryptToken(token), kText);
    --readersLeft;
  });
}

}  // namespace
}  // namespace qx::test
