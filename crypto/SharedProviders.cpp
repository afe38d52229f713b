#include "crypto/SharedProviders.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "base/Mutex.h"
#include "base/NoThrow.h"
#include "base/ScopeExit.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "crypto/toolkit/BSAFECryptoProvider.h"
#include "platform/Event.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/ProcessWide.h"

namespace {

// Set once the module or the process is going. Calls that come later fail rather than reach what is gone.
std::atomic<bool> ending{false};
// The holds that exist or are being asked for. One is counted before it looks at `ending`.
std::atomic<int> holds{0};

// This module's part in the shared block.
class Membership {
 public:
  ~Membership() {
    ending = true;
    if (qx::platform::ThisModuleIsUnloading()) {
      Leave();
    } else if (pkcs11_.Functions()) {
      // At exit the PKCS#11 module must not be called, yet its own clean-up may still call our mutexes.
      qx::platform::KeepThisModuleLoaded();
    }
  }

  void Join() {
    const CQxAutoLock lock(startMutex_);
    JoinLocked();
  }

  // Looking for a missing library once is enough; a lack of memory may pass.
  void JoinOnFirstUse() {
    if (started_) return;
    const CQxAutoLock lock(startMutex_);
    if (started_) return;
    try {
      JoinLocked();
    } catch (const CCryptoExc& failure) {
      started_ = failure.GetCode() != CryptoResult::OutOfMemory;
      throw;
    }
  }

  void Leave() noexcept {
    if (!keyStore_.IsLoaded()) return;
    qx::NoThrow([&] {
      if (CryptoSharedBlock* block = keyStore_.BeginSet()) Withdraw(block->globals);
      copy_ = {};
      keyStore_.EndSet();
      keyStore_.Unload();
    });
  }

  // Never null. The default provider is missing at first, and again when the module that had it unloads.
  CryptoSharedBlock* Begin() {
    CryptoSharedBlock* block = keyStore_.BeginSet();
    if (!block) {
      keyStore_.EndSet();
      throw CCryptoExc(CryptoResult::Failure);
    }
    if (!block->globals.defaultProvider) {
      block->globals.defaultProvider = &toolkit_;
      toolkit_.Stamp(CryptoProviderId::Toolkit, CryptoObjectType::Provider, &toolkit_);
      toolkit_.Init(nullptr);
    }
    copy_ = block->globals;
    return block;
  }

  void End(CryptoSharedBlock* block) {
    copy_ = block->globals;
    keyStore_.EndSet(block);
  }

  // Needs the key store's lock.
  CryptoGlobals Copy() const { return copy_; }

 private:
  void JoinLocked() QX_REQUIRES(startMutex_) {
    if (!keyStore_.Load()) throw CCryptoExc(CryptoResult::Failure);
    started_ = true;
    End(Begin());
  }

  void Withdraw(CryptoGlobals& globals) {
    if (globals.pkcs11Provider == &pkcs11_) qx::WithdrawPkcs11(globals);
    if (globals.defaultProvider == &toolkit_) globals.defaultProvider = nullptr;
  }

  // Being made first, the two providers are destroyed after this object.
  CBSAFECryptoProvider& toolkit_ = CBSAFECryptoProvider::GetInstance();
  CPKCS11CryptoProvider& pkcs11_ = CPKCS11CryptoProvider::GetInstance();
  qx::Mutex startMutex_;  // Guards the loading of keyStore_; taken before the key store's lock.
  std::atomic<bool> started_{false};
  CCryptoGlobal keyStore_;
  CryptoGlobals copy_;  // guarded by the key store's lock
};

Membership& TheMembership() { return qx::platform::ProcessWide<Membership>(); }

CryptoSharedBlock* BeginHold() {
  ++holds;
  qx::ScopeExit uncount([] { --holds; });
  if (ending) throw CCryptoExc(CryptoResult::NotInitialized);
  TheMembership().JoinOnFirstUse();
  CryptoSharedBlock* block = TheMembership().Begin();
  uncount.Dismiss();
  return block;
}

// A thread that is inside the PKCS#11 module must be out before that cleans up. One that is stuck there must
// not keep the process from exiting.
void EndAndAwaitHolds() {
  constexpr std::chrono::milliseconds kPause{10};
  constexpr int kMostPauses = 300;
  ending = true;
  if (qx::platform::OtherThreadsAreGone()) return;
  for (int pauses = 0; holds > 0 && pauses < kMostPauses; ++pauses) {
    static_cast<void>(qx::platform::Event().WaitFor(kPause));
  }
}

}  // namespace

void CryptoInitBSAFE() { TheMembership().Join(); }

CryptoGlobals CryptoGetGlobals() {
  const qx::CryptoHold hold;
  return TheMembership().Copy();
}

CCryptoToken* CryptoGetToken() { return CryptoGetGlobals().token; }

void CryptoRefreshGlobals() { const qx::CryptoHold hold; }

void CryptoShutdown() noexcept {
  qx::NoThrow([] { TheMembership().Leave(); });
}

namespace qx {

CryptoHold::CryptoHold() : block_(BeginHold()) {}

CryptoHold::~CryptoHold() {
  NoThrow([&] { TheMembership().End(block_); });
  --holds;
}

void WithdrawPkcs11(CryptoGlobals& globals) noexcept {
  CryptoDeleteObject(std::exchange(globals.token, nullptr));
  globals.tokenProvider = nullptr;
  if (CCryptoProvider* provider = std::exchange(globals.pkcs11Provider, nullptr)) provider->Uninit();
}

void PreparePkcs11ForTeardown() {
  // The PKCS#11 module calls our mutexes until it is finalised. Where unloading cannot do that, we stay.
  if (!platform::CanCallOutWhileUnloading()) platform::KeepThisModuleLoaded();

  // Made after the PKCS#11 module's own statics, so at exit it goes before them. It is no ProcessWide object,
  // because it matters most when a handle is still open and its thread may want the secret.
  static const struct EndMarker {
    ~EndMarker() { EndAndAwaitHolds(); }
  } marker;
}

}  // namespace qx
