/*
 * Starts and finalises a PKCS#11 module and makes the objects that work on it. Init joins two
 * halves: Start takes the function list from a borrowed library and initialises the module, and
 * Keep then takes over the library. A non-null functions_ marks a running module; tokens and
 * sessions ask for it through the provider at each use, so they notice an Uninit. When somebody
 * else had initialised the module first, guest_ keeps Uninit from finalising it.
 */
#include "crypto/pkcs11/PKCS11CryptoProvider.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "base/NoThrow.h"
#include "crypto/pkcs11/PKCS11CryptoCipher.h"
#include "crypto/pkcs11/PKCS11CryptoHash.h"
#include "crypto/pkcs11/PKCS11CryptoKey.h"
#include "crypto/pkcs11/PKCS11CryptoRandom.h"
#include "crypto/pkcs11/PKCS11CryptoToken.h"
#include "platform/ProcessWide.h"

namespace {

// Re-entrant, because some modules count on that.
using ModuleMutex = std::recursive_mutex;

// From malloc: SoftHSM2, for one, forgets these callbacks at exit and hands the mutexes it still has to free.
CK_RV Pkcs11CreateMutex(void** mutex) {
  // A lack of memory shows up as null and becomes a status below, where an exception would have to
  // cross the module's C code.
  void* memory = std::malloc(sizeof(ModuleMutex));
  *mutex = memory ? new (memory) ModuleMutex : nullptr;
  return *mutex ? CKR_OK : CKR_HOST_MEMORY;
}

CK_RV Pkcs11DestroyMutex(void* mutex) {
  // Destruction and release are separate steps, to match malloc and placement new.
  std::destroy_at(static_cast<ModuleMutex*>(mutex));
  std::free(mutex);
  return CKR_OK;
}

CK_RV Pkcs11LockMutex(void* mutex) {
  // lock() may throw std::system_error, which must not travel through the module.
  return qx::NoThrow([&] { static_cast<ModuleMutex*>(mutex)->lock(); }) ? CKR_OK : CKR_GENERAL_ERROR;
}

CK_RV Pkcs11UnlockMutex(void* mutex) {
  static_cast<ModuleMutex*>(mutex)->unlock();
  return CKR_OK;
}

}  // namespace

std::unique_ptr<CCryptoObject> CPKCS11CryptoProvider::MakeObject(CryptoObjectType type) {
  switch (type) {
    case CryptoObjectType::Provider: return std::make_unique<CPKCS11CryptoProvider>();
    case CryptoObjectType::Token: return std::make_unique<CPKCS11CryptoToken>();
    case CryptoObjectType::TokenObject: return std::make_unique<CPKCS11CryptoTokenObject>();
    case CryptoObjectType::Key: return std::make_unique<CPKCS11CryptoKey>();
    case CryptoObjectType::Cipher: return std::make_unique<CPKCS11CryptoCipher>();
    case CryptoObjectType::Hash: return std::make_unique<CPKCS11CryptoHash>();
    case CryptoObjectType::Random: return std::make_unique<CPKCS11CryptoRandom>();
  }
  return nullptr;
}

// The struct declares module before getFunctionList, so the library is loaded when the lookup
// runs.
CPKCS11CryptoProvider::Library::Library(const char* path)
    : module(qx::platform::Module::Load(path)),
      getFunctionList(module.Find<decltype(C_GetFunctionList)>("C_GetFunctionList")) {}

CPKCS11CryptoProvider& CPKCS11CryptoProvider::GetInstance() {
  return qx::platform::ProcessWide<CPKCS11CryptoProvider>();
}

// The stamped id is checked first, since static_cast itself checks nothing.
CPKCS11CryptoProvider* CPKCS11CryptoProvider::Of(const CCryptoObject* object) {
  if (!object || object->GetProviderId() != CryptoProviderId::Pkcs11) return nullptr;
  return static_cast<CPKCS11CryptoProvider*>(object->GetProvider());
}

CryptoResult CPKCS11CryptoProvider::Init(const void* argument) {
  Library library(static_cast<const char*>(argument));
  const CryptoResult result = Start(library);
  if (result == CryptoResult::Success) Keep(std::move(library));
  return result;
}

CryptoResult CPKCS11CryptoProvider::Start(const Library& library) {
  if (functions_) return CryptoResult::AlreadyInitialized;
  if (!library.module) return CryptoResult::LibraryNotLoaded;
  const CryptoResult result = StartModule(library.getFunctionList);
  // StartModule can fail after it has set functions_. Left in place, the pointer would make the
  // next Start answer AlreadyInitialized.
  if (result != CryptoResult::Success) ForgetModule();
  return result;
}

CryptoResult CPKCS11CryptoProvider::StartModule(CK_C_GetFunctionList getFunctionList) {
  if (!getFunctionList) return CryptoResult::Failure;
  if (const CK_RV status = getFunctionList(&functions_); status != CKR_OK) return Pkcs11MapError(status);
  if (!functions_) return CryptoResult::Failure;

  // With callbacks given and CKF_OS_LOCKING_OK not set, the module has to use these callbacks for
  // its locking. The one flag set tells it not to create threads.
  CK_C_INITIALIZE_ARGS arguments{Pkcs11CreateMutex,
                                 Pkcs11DestroyMutex,
                                 Pkcs11LockMutex,
                                 Pkcs11UnlockMutex,
                                 CKF_LIBRARY_CANT_CREATE_OS_THREADS,
                                 nullptr};
  CK_RV status = functions_->C_Initialize(&arguments);
  // A module that is already running counts as started, but it stays with whoever initialised it.
  guest_ = status == CKR_CRYPTOKI_ALREADY_INITIALIZED;
  if (status != CKR_OK && !guest_) return Pkcs11MapError(status);

  status = functions_->C_GetInfo(&info_);
  // Undoes our own C_Initialize. For a guest the module keeps running for its host.
  if (status != CKR_OK && !guest_) functions_->C_Finalize(nullptr);
  return Pkcs11MapError(status);
}

CryptoResult CPKCS11CryptoProvider::Uninit() {
  const CK_RV status = functions_ && !guest_ ? functions_->C_Finalize(nullptr) : CKR_OK;
  // Done even when C_Finalize fails, so the provider can be started again in either case.
  ForgetModule();
  return Pkcs11MapError(status);
}

void CPKCS11CryptoProvider::ForgetModule() {
  functions_ = nullptr;
  module_ = {};
  info_ = {};
  guest_ = false;
}

std::unique_ptr<CCryptoObject> CPKCS11CryptoProvider::CreateObject(CryptoObjectType type) {
  std::unique_ptr<CCryptoObject> object;
  // An exception leaves the pointer empty, so a caller sees null for a lack of memory.
  qx::NoThrow([&] { object = MakeObject(type); });
  return object;
}
