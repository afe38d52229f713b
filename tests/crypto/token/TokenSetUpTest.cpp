/*
 * Brings the process-wide PKCS#11 state up and down against a test token whose module can be made
 * to fail, and checks result codes, cleanup and which provider the crypto factories then use.
 * Set-up publishes a provider and a token that the factories look up through shared globals, so
 * the order of set-up, use and shutdown decides what each test sees. The later tests cover the
 * passphrase a caller gets back and the counting of users of the shared block.
 */
#include "crypto/TokenSetUp.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/ScopeExit.h"
#include "crypto/CryptoFactories.h"
#include "crypto/SharedProviders.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "tests/robustness/WatchedHeap.h"
#include "tests/support/System.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

using enum CryptoResult;

CryptoResult Start(const std::string& label = "", const char* passphrase = TestToken::kPassphrase) {
  return CryptoInitPKCS11(TestToken::ModulePath().c_str(), label.c_str(), passphrase);
}

// The result of a set-up that is undone again.
CryptoResult Try(const std::string& label) {
  // The result is taken before the shutdown, which runs after a failed set-up too. Without it, the
  // next call in the same test would get AlreadyInitialized, whatever its label.
  const CryptoResult result = Start(label);
  CryptoShutdownPKCS11();
  return result;
}

using Factory = std::unique_ptr<CCryptoObject> (*)();

// The factories return pointers to different classes, so their addresses do not share one type.
// With the factory as a template argument, each instance is a plain function that converts the
// result to the common base, and all of them fit into one table.
template <typename Object, std::unique_ptr<Object> (*create)()>
std::unique_ptr<CCryptoObject> Make() {
  return create();
}

// Each factory beside its form for a stored secret's path.
const struct {
  Factory plain;
  Factory orThrow;
} kFactories[] = {
    {Make<CCryptoKey, CryptoCreateKey>, Make<CCryptoKey, CryptoCreateKeyOrThrow>},
    {Make<CCryptoCipher, CryptoCreateCipher>, Make<CCryptoCipher, CryptoCreateCipherOrThrow>},
    {Make<CCryptoRandom, CryptoCreateRandom>, Make<CCryptoRandom, CryptoCreateRandomOrThrow>},
    {Make<CCryptoHash, CryptoCreateHash>, Make<CCryptoHash, CryptoCreateHashOrThrow>},
};

// Both forms make the same objects, but only the second lets a lack of memory through.
void ExpectFactoriesToUse(CryptoProviderId provider) {
  for (const auto& factory : kFactories) {
    EXPECT_EQ(factory.plain()->GetProviderId(), provider);
    EXPECT_EQ(factory.orThrow()->GetProviderId(), provider);
    // The shortage covers only the calls made through During. As it lasts, no further provider can
    // step in: the plain form ends with null, and the other throws. The comparisons sit inside the
    // lambdas so that the object is also gone before the shortage ends.
    Shortage shortage(Shortage::Lasting, 0);
    EXPECT_TRUE(shortage.During([&] { return factory.plain() == nullptr; }));
    EXPECT_THROW(shortage.During([&] { return factory.orThrow() == nullptr; }), std::bad_alloc);
  }
  // Token objects have no software counterpart: without the PKCS#11 provider this factory gives
  // null.
  EXPECT_EQ(CryptoCreateTokenObject() != nullptr, provider == CryptoProviderId::Pkcs11);
}

template <typename Body>
testing::AssertionResult Throws(CryptoResult code, Body body) {
  // A body that returns normally counts as Success, so a missing exception fails the assertion and
  // its message shows the code that came instead.
  const CryptoResult thrown = CatchCryptoResult([&] {
    body();
    return Success;
  });
  return testing::AssertionResult(thrown == code) << "gave " << static_cast<int>(thrown);
}

TEST(TokenSetUpTest, HappensOnceAndMovesTheFactoriesToTheToken) {
  const TestToken token;
  ExpectFactoriesToUse(CryptoProviderId::Toolkit);
  ASSERT_EQ(Start(), Success);
  // The label and the passphrase are both wrong here, yet neither is reported: an existing set-up
  // is noticed first. The login made before must survive the refused call.
  EXPECT_EQ(Start("other", "wrong"), AlreadyInitialized);
  EXPECT_TRUE(CryptoGetToken()->IsLoggedIn());
  ExpectFactoriesToUse(CryptoProviderId::Pkcs11);

  EXPECT_EQ(CryptoShutdownPKCS11(), Success);
  EXPECT_FALSE(token.Controls().initialized);
  ExpectFactoriesToUse(CryptoProviderId::Toolkit);

  // A null passphrase sets the token up without a login. That this call succeeds also shows that a
  // shutdown leaves the module ready for another set-up.
  ASSERT_EQ(Start("", nullptr), Success);
  EXPECT_FALSE(CryptoGetToken()->IsLoggedIn());
}

// A provider of another module gives null where it runs out of memory: taking the next provider then would
// give software objects that cannot reach the host key.
TEST(TokenSetUpTest, FactoriesForASecretTakeANullFromAnotherModulesProviderForALackOfMemory) {
  const TestToken token;
  TestToken::SetUpLibrary();
  CPKCS11CryptoProvider others;
  others.Stamp(CryptoProviderId::Pkcs11, CryptoObjectType::Provider, &others);
  // The swap happens while the hold exists, which is until the lambda returns. The former provider
  // comes back so that it can be put in place again.
  const auto publish = [](CCryptoProvider* provider) {
    const CryptoHold hold;
    return std::exchange(hold.Globals().pkcs11Provider, provider);
  };
  CCryptoProvider* const own = publish(&others);
  // Declared after the provider it replaces, so it runs first on leaving the test. The globals
  // thus never point to a destroyed provider, even if an expectation throws.
  const ScopeExit restore([&] { publish(own); });
  for (const auto& factory : kFactories) {
    EXPECT_EQ(factory.orThrow()->GetProvider(), &others);
    // The first provider's attempt gives null, and by the time the toolkit is tried there is
    // memory again, so the plain form ends with a software object. The same null makes the other
    // form throw. Each call needs a shortage of its own, since a passing one is used up.
    Shortage shortage(Shortage::Passing, 0);
    EXPECT_TRUE(
        shortage.During([&] { return factory.plain()->GetProviderId() == CryptoProviderId::Toolkit; }));
    Shortage again(Shortage::Passing, 0);
    EXPECT_THROW(again.During([&] { return factory.orThrow() == nullptr; }), std::bad_alloc);
  }
}

TEST(TokenSetUpTest, ModuleComesOnlyFromAFullPath) {
  const std::filesystem::path module = TestToken::ModulePath();
  // None of these names a loadable file by a full local path: nothing at all, a bare file name, a
  // relative path, a network share, and a file that does not exist. Each is refused as
  // LibraryNotLoaded, as is a null path.
  for (const std::string& path :
       {std::string(), module.filename().string(), std::filesystem::relative(module).string(),
        std::string(R"(\\host\share\module.dll)"), module.string() + ".missing"}) {
    EXPECT_EQ(CryptoInitPKCS11(path.c_str(), "", ""), LibraryNotLoaded) << path;
  }
  EXPECT_EQ(CryptoInitPKCS11(nullptr, "", ""), LibraryNotLoaded);
  // This library does load, but is no PKCS#11 module. The error therefore comes from a later step,
  // with another code.
  EXPECT_EQ(CryptoInitPKCS11(LibraryPath("zaviv").c_str(), "", ""), Failure);
}

TEST(TokenSetUpTest, ProviderByItselfHoldsOneModuleAtATime) {
  const TestToken token(TestToken::Content::Nothing);
  const std::string path = TestToken::ModulePath();
  CPKCS11CryptoProvider provider;
  // A refused path leaves the provider empty, so the next Init can still succeed. Once a module is
  // held, even the same path is turned down until Uninit.
  EXPECT_EQ(provider.Init("module"), LibraryNotLoaded);
  EXPECT_EQ(provider.Init(path.c_str()), Success);
  EXPECT_EQ(provider.Init(path.c_str()), AlreadyInitialized);
  EXPECT_TRUE(token.Controls().initialized);
  EXPECT_EQ(provider.Uninit(), Success);
  EXPECT_FALSE(token.Controls().initialized);
}

TEST(TokenSetUpTest, FailureAtAnyStepIsMappedAndUndone) {
  const TestToken token(TestToken::Content::Nothing);
  // The rows follow the order in which set-up calls the module, so each later row has more to
  // undo. The code depends on the status: CKR_DEVICE_REMOVED gives TokenAbsent from C_GetInfo and
  // from C_OpenSession alike. A user who is already logged in counts as a failure, not as a login.
  const struct {
    const char* function;
    CK_RV status;
    CryptoResult result;
  } kCases[] = {
      {"C_GetFunctionList", CKR_GENERAL_ERROR, Failure},
      {"C_Initialize", CKR_CANT_LOCK, Failure},
      {"C_GetInfo", CKR_DEVICE_REMOVED, TokenAbsent},
      {"C_GetSlotList", CKR_HOST_MEMORY, Failure},
      {"C_GetSlotInfo", CKR_DEVICE_ERROR, Failure},
      {"C_GetTokenInfo", CKR_DEVICE_ERROR, Failure},
      {"C_OpenSession", CKR_DEVICE_REMOVED, TokenAbsent},
      {"C_Login", CKR_PIN_INVALID, BadPassphrase},
      {"C_Login", CKR_PIN_LEN_RANGE, BadPassphrase},
      {"C_Login", CKR_PIN_EXPIRED, PinLocked},
      {"C_Login", CKR_PIN_LOCKED, PinLocked},
      {"C_Login", CKR_USER_ALREADY_LOGGED_IN, Failure},
  };
  for (const auto& [function, status, result] : kCases) {
    SCOPED_TRACE(function);
    token.Fail(function, status);
    EXPECT_EQ(Start(), result);
    EXPECT_FALSE(CryptoIsPKCS11SetUp());
    EXPECT_EQ(CryptoGetToken(), nullptr);
    EXPECT_FALSE(token.Controls().initialized);
  }
  token.StopFailing();
  // A refused passphrase must leave nothing behind either, or the right one would meet
  // AlreadyInitialized on the next line.
  EXPECT_EQ(Start("", "wrong"), BadPassphrase);
  EXPECT_EQ(Start(), Success);
}

TEST(TokenSetUpTest, WantsAWritableHardwareTokenWithTheWholeLabel) {
  const TestToken token(TestToken::Content::Nothing);
  // Neither a shorter nor a longer label matches "qx-test". An empty label accepts any token's
  // name, so the two later refusals come from the token's properties alone, one at a time.
  EXPECT_EQ(Try("qx-test"), Success);
  EXPECT_EQ(Try("qx-tes"), TokenAbsent);
  EXPECT_EQ(Try("qx-test2"), TokenAbsent);
  token.Controls().writeProtected = true;
  EXPECT_EQ(Try(""), TokenAbsent);
  token.Controls().writeProtected = false;
  token.Controls().hardware = false;
  EXPECT_EQ(Try(""), TokenAbsent);
}

TEST(TokenSetUpTest, LabelCountsUpTo32Characters) {
  // The label field of a PKCS#11 token is 32 characters wide and has no terminator. A wanted label
  // of 40 characters is compared by its first 32 and matches, while one of 31 differs in the last
  // place.
  const TestToken token(TestToken::Content::Nothing, std::string(32, 'L'));
  EXPECT_EQ(Try(std::string(32, 'L') + "the rest"), Success);
  EXPECT_EQ(Try(std::string(31, 'L')), TokenAbsent);
}

// A second prompt would find the variable gone, and fail.
TEST(TokenSetUpTest, ManyReadersShareOnePassphrase) {
  const TestToken token(TestToken::Content::Nothing);
  TestToken::OfferPassphrase();
  // Threads that find the token already set up also get Success, where CryptoInitPKCS11 would
  // answer AlreadyInitialized.
  RunOnThreads(8, [](int) { EXPECT_EQ(CryptoEnsurePKCS11(TestToken::ModulePath().c_str(), ""), Success); });
}

TEST(TokenSetUpTest, CallerKeepsOnlyAnAcceptedPassphrase) {
  const TestToken token(TestToken::Content::Nothing);
  const std::string path = TestToken::ModulePath();
  std::array<char, kCryptoPassphraseSize> passphrase{};

  token.Fail("C_Login", CKR_PIN_LOCKED);
  TestToken::OfferPassphrase();
  EXPECT_EQ(CryptoInitPKCS11WithPromptEx(path.c_str(), "", passphrase), PinLocked);
  EXPECT_THAT(passphrase, testing::Each('\0'));

  token.StopFailing();
  // The first attempt has used up the offered passphrase, so it must be offered again.
  TestToken::OfferPassphrase();
  EXPECT_EQ(CryptoInitPKCS11WithPromptEx(path.c_str(), "", passphrase), Success);
  EXPECT_STREQ(passphrase.data(), TestToken::kPassphrase);
}

TEST(KeyStoreTest, CountsItsUsersAndLosesWhatAModuleWithdraws) {
  const TestToken token;
  TestToken::SetUpLibrary();
  CCryptoGlobal other;
  EXPECT_TRUE(Throws(NotInitialized, [&] { other.BeginSet(); }));
  EXPECT_TRUE(Throws(NotInitialized, [&] { other.Unload(); }));
  // The first Load joins the shared block and a repeated one reports false without counting twice,
  // so the block has two users: the library and this object.
  ASSERT_TRUE(other.Load());
  EXPECT_FALSE(other.Load());
  const CryptoSharedBlock* block = other.BeginSet();
  other.EndSet();
  EXPECT_EQ(block->references, 2u);
  EXPECT_EQ(block->globals.token, CryptoGetToken());
  EXPECT_TRUE(Throws(Failure, CryptoInitBSAFE));

  // The library leaves while the other user stays. The block lives on with one reference, but its
  // pointers are cleared, because the provider and token behind them go away with the module.
  CryptoShutdown();
  EXPECT_EQ(block->references, 1u);
  EXPECT_THAT(block->globals, testing::FieldsAre(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(token.Controls().initialized);
  EXPECT_TRUE(Throws(NotInitialized, CryptoRefreshGlobals));
  EXPECT_TRUE(other.Unload());

  // With the last user gone, initialization starts afresh, and with software objects.
  CryptoInitBSAFE();
  ExpectFactoriesToUse(CryptoProviderId::Toolkit);
}

}  // namespace
}  // namespace qx::test
