#pragma once

#include <memory>
#include <utility>

#include "crypto/CryptoObjects.h"
#include "crypto/pkcs11/Cryptoki.h"
#include "platform/Module.h"

// The provider whose objects live on a PKCS#11 module's tokens. It must outlive them, and none of them may be
// in a call during Init or Uninit.
class CPKCS11CryptoProvider final : public CCryptoProvider {
 public:
  // A PKCS#11 module that is loaded, and no more. Making and destroying one takes the loader's lock.
  struct Library {
    explicit Library(const char* path);

    qx::platform::Module module;
    CK_C_GetFunctionList getFunctionList;
  };

  // This module's provider, destroyed at unload. Whoever publishes it stamps it and calls Init.
  static CPKCS11CryptoProvider& GetInstance();
  // The PKCS#11 provider that an object is stamped with, or null.
  static CPKCS11CryptoProvider* Of(const CCryptoObject* object);

  // Without an Uninit the module stays loaded: this may run at exit, when it can no longer be called.
  ~CPKCS11CryptoProvider() override { module_.Abandon(); }

  // The argument is the module's full path, as a NUL-terminated text.
  CryptoResult Init(const void* argument) override;
  CryptoResult Uninit() override;
  std::unique_ptr<CCryptoObject> CreateObject(CryptoObjectType type) override;
  bool IsTokenProvider() const override { return true; }
  // CreateObject's work, for a caller that must tell a lack of memory apart: it throws std::bad_alloc.
  static std::unique_ptr<CCryptoObject> MakeObject(CryptoObjectType type);

  // Init in two halves, neither of which needs the loader. Until Keep the library is only borrowed, so an
  // Uninit in between does not need the loader either.
  CryptoResult Start(const Library& library);
  void Keep(Library&& library) { module_ = std::move(library.module); }

  // Null unless initialised.
  const CK_FUNCTION_LIST* Functions() const { return functions_; }
  // Somebody else in the process initialised the module first. Finalising it, logging out of its tokens and
  // closing all sessions of a slot are then theirs to do.
  bool IsGuest() const { return guest_; }

 private:
  CryptoResult StartModule(CK_C_GetFunctionList getFunctionList);
  void ForgetModule();

  qx::platform::Module module_;
  CK_FUNCTION_LIST* functions_ = nullptr;
  CK_INFO info_{};
  bool guest_ = false;
};
