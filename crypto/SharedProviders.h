// The providers and the token that all modules of a process share, as this module sees them.
//
// The first use starts them. All but CryptoShutdown may throw std::bad_alloc and CCryptoExc: LibraryNotLoaded
// from a start that does not find the key-store library, and NotInitialized from then on, as after a
// shutdown.
#pragma once

#include <new>

#include "crypto/CryptoGlobal.h"

// Loads the key store and publishes a default provider if there is none. Throws Failure when already started.
void CryptoInitBSAFE();

// The pointers as they are now. Only a CryptoHold keeps another module from withdrawing what they lead to.
CryptoGlobals CryptoGetGlobals();
CCryptoToken* CryptoGetToken();
// Picks up what other modules have published or withdrawn.
void CryptoRefreshGlobals();

// Withdraws what this module published and gives up its reference to the block, as unloading does. No other
// thread of this module may be using the providers.
void CryptoShutdown() noexcept;

namespace qx {

// Holds the key store's lock for a scope; a thread may nest these. A module that unloads waits for the lock,
// so objects of the shared providers are safe while it is held. Under it come only the locks of the token
// and the providers; the loader's comes before it.
class CryptoHold {
 public:
  CryptoHold();
  CryptoHold(const CryptoHold&) = delete;
  CryptoHold& operator=(const CryptoHold&) = delete;
  ~CryptoHold();

  CryptoGlobals& Globals() const { return block_->globals; }

 private:
  CryptoSharedBlock* block_;
};

// Closes and deletes the token, uninitialises its provider and clears their pointers. Needs the lock.
void WithdrawPkcs11(CryptoGlobals& globals) noexcept;

// To be called once this module has published a PKCS#11 provider, without the lock.
void PreparePkcs11ForTeardown();

// The body's result, or the one that stands for what it throws, but for a lack of memory, which goes on.
template <typename Body>
CryptoResult CatchCryptoResultButMemory(Body&& body) {
  try {
    return body();
  } catch (const CCryptoExc& exception) {
    return exception.GetCode();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return CryptoResult::Failure;
  }
}

// The body's result, or the one that stands for what it throws.
template <typename Body>
CryptoResult CatchCryptoResult(Body&& body) noexcept {
  try {
    return CatchCryptoResultButMemory(body);
  } catch (...) {
    return CryptoResult::OutOfMemory;
  }
}

}  // namespace qx
