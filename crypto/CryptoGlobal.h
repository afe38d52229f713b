// The block that the modules of a process share, and a module's way to it: the key-store library.
#pragma once

#include <cstdint>

#include "crypto/CryptoObjects.h"
#include "keystore/KeyStore.h"
#include "platform/Module.h"

// Each object belongs to the module that published it, which withdraws it when it unloads.
struct CryptoGlobals {
  CCryptoProvider* defaultProvider = nullptr;
  CCryptoProvider* pkcs11Provider = nullptr;
  CCryptoProvider* tokenProvider = nullptr;
  CCryptoToken* token = nullptr;
};

struct CryptoSharedBlock {
  std::uint32_t references = 0;  // one for each loaded CCryptoGlobal
  CryptoGlobals globals;
};

// Failures are thrown as CCryptoExc: NotInitialized from all but Load while not loaded. Load and Unload must
// not run beside any other call.
class CCryptoGlobal {
 public:
  // Releases nothing, so that it is harmless at exit.
  virtual ~CCryptoGlobal() { library_.Abandon(); }

  // Loads the library and takes a reference to the block, making that if need be. False when already loaded;
  // throws LibraryNotLoaded or OutOfMemory.
  bool Load();
  // Gives both up; the last reference frees the block. Throws LibraryNotLoaded when the block is gone.
  bool Unload();
  bool IsLoaded() const { return static_cast<bool>(library_); }

  // Takes the lock of the block and returns the block, which may be null. A thread may nest these.
  CryptoSharedBlock* BeginSet();
  // Releases the lock, and leaves the block that BeginSet returned, or the given one, to the process.
  void EndSet();
  void EndSet(CryptoSharedBlock* block);

 private:
  void RequireLoaded() const;

  qx::platform::Module library_;
  decltype(&QxGdapBeginSet) beginSet_ = nullptr;
  decltype(&QxGdapEndSet) endSet_ = nullptr;
  CryptoSharedBlock* held_ = nullptr;  // means something only under the lock
};
