// A token in one of a PKCS#11 module's slots, and the names of the keys that it holds.
#pragma once

#include <atomic>
#include <string_view>

#include "base/Mutex.h"
#include "crypto/CryptoObjects.h"
#include "crypto/pkcs11/Cryptoki.h"

class CPKCS11CryptoTokenObject final : public CCryptoTokenObject {
 public:
  CryptoResult Init(CCryptoToken* token) override {
    SetToken(token);
    return CryptoResult::Success;
  }

  CK_OBJECT_HANDLE GetHandle() const { return handle_; }
  void SetHandle(CK_OBJECT_HANDLE handle) { handle_ = handle; }

 private:
  CK_OBJECT_HANDLE handle_ = CK_INVALID_HANDLE;
};

class CPKCS11CryptoToken final : public CCryptoToken {
 public:
  // Null for no token and for another provider's.
  static CPKCS11CryptoToken* From(CCryptoToken* token);

  ~CPKCS11CryptoToken() override;

  CryptoResult Init() override { return CryptoResult::Success; }
  // Takes the first writable hardware token with a user PIN; given a label, the first such with that label.
  CryptoResult Open(const char* label) override;
  CryptoResult Close() override;
  CryptoResult Login(const char* passphrase) override;
  CryptoResult Logout() override;
  CryptoResult CreateKey(CryptoKeyAlg algorithm, const CryptoItem* value, const char* label,
                         bool extractable) override;
  CryptoResult GenerateKey(CryptoKeyAlg algorithm, const char* label, bool extractable) override;
  CryptoResult FindKey(CCryptoTokenObject* object, CryptoKeyAlg algorithm, const char* label) override;
  CryptoResult Sync() override;
  CryptoResult SetLabel(CCryptoTokenObject* object, const char* label) override;
  CryptoResult DestroyObject(CCryptoTokenObject* object) override;

  // A further session on the token's slot. These two take no lock.
  CryptoResult OpenSession(CK_SESSION_HANDLE& session) const;
  CryptoResult CloseSession(CK_SESSION_HANDLE session) const;

 private:
  const CK_FUNCTION_LIST* Functions() const;
  bool IsGuest() const;
  qx::Pkcs11SessionRef Session() const QX_REQUIRES(mutex_) { return {Functions(), session_}; }
  CryptoResult ChooseSlot(std::string_view label) QX_REQUIRES(mutex_);
  CryptoResult LogoutLocked() QX_REQUIRES(mutex_);
  void ForgetSlot() QX_REQUIRES(mutex_);

  // Also guards the two flags. Taken after the key store's lock; under it come only the module's own.
  qx::Mutex mutex_;
  CK_SLOT_INFO slotInfo_ QX_GUARDED_BY(mutex_){};
  std::atomic<CK_SLOT_ID> slot_{0};
  CK_TOKEN_INFO tokenInfo_ QX_GUARDED_BY(mutex_){};
  CK_SESSION_HANDLE session_ QX_GUARDED_BY(mutex_) = CK_INVALID_HANDLE;
};
