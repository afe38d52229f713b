/*
 * Makes a token in a temporary folder and drives the failures of its module through the controls
 * that the module exports. The constructor sets the location variable before it loads the module,
 * then makes the token and, if asked, imports a fixed key through the library itself. The
 * destructor shuts the library down and puts the controls back, since they belong to the module
 * and outlast this object's use of them.
 */
#include "tests/support/TestToken.h"

#include <stdexcept>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "crypto/SharedProviders.h"
#include "crypto/TokenSetUp.h"
#include "tests/support/System.h"
#include "tests/support/token/TokenFolder.h"

namespace qx::test {
namespace {

constexpr const char* kPassphraseVariable = "ORAX_CMN_PINFO";

void Require(CryptoResult result, const char* what) {
  if (result != CryptoResult::Success) {
    throw std::runtime_error(Format("cannot %s: result %u", what, static_cast<unsigned>(result)));
  }
}

void ImportHostKey() {
  const Bytes key = TestToken::HostKey();
  const CryptoItem value = InputItem(key);
  TestToken::SetUpLibrary();
  const CryptoResult result =
      CryptoGetToken()->CreateKey(CryptoKeyAlg::Des3, &value, "ORAX:QX:HostKey", false);
  // Comes before the check of the result, so that a failed import does not leave the library set
  // up when Require throws.
  CryptoShutdownPKCS11();
  Require(result, "import the host key");
}

}  // namespace

Bytes TestToken::HostKey() { return FromHex("0123456789abcdef 23456789abcdef01 456789abcdef0123"); }

TestToken::TestToken(Content content, const std::string& label)
    : location_(kTokenLocationVariable, TokenLocation(folder_)),
      module_(platform::Module::Load(ModulePath().c_str())) {
  const auto getControls = module_.Find<decltype(QxTestTokenControls)>("QxTestTokenControls");
  if (!getControls) throw std::runtime_error("cannot load " + ModulePath());
  controls_ = getControls();
  MakeEmptyToken(folder_, label, kPassphrase);
  if (content == Content::HostKey) ImportHostKey();
}

TestToken::~TestToken() {
  // Must come first: an injected failure would otherwise also hit the module calls that the
  // shutdown makes.
  StopFailing();
  NoThrow(CryptoShutdownPKCS11);
  controls_->hardware = true;
  controls_->writeProtected = false;
  controls_->aroundBackend = nullptr;
  WriteEnvironment(kPassphraseVariable, std::nullopt);
}

std::string TestToken::ModulePath() { return LibraryPath("test_token_module"); }

void TestToken::OfferPassphrase(std::string_view passphrase) {
  WriteEnvironment(kPassphraseVariable, "rpw:" + std::string(passphrase));
}

void TestToken::SetUpLibrary() {
  Require(CryptoInitPKCS11(ModulePath().c_str(), "", kPassphrase), "set the token up");
}

void TestToken::Fail(std::string_view function, unsigned long status) const {
  CopyCut(controls_->failingFunction, function);
  controls_->failure = status;
}

}  // namespace qx::test
