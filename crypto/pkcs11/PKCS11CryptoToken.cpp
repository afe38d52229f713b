/*
 * Finds a usable hardware token, opens a session on it and manages its login and its stored keys.
 * Open walks the slots, keeps the chosen one in slot_ and opens session_, which the login and key
 * methods then share under mutex_. Keys, ciphers, digests and generators get further sessions on
 * the same slot from OpenSession. Close works backwards through logout, own session and remaining
 * sessions, and holds back where the module belongs to a host.
 */
#include "crypto/pkcs11/PKCS11CryptoToken.h"

#include <algorithm>
#include <vector>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "crypto/pkcs11/SecretKeys.h"

namespace {

CryptoResult ListSlots(const CK_FUNCTION_LIST& functions, std::vector<CK_SLOT_ID>& slots) {
  CK_ULONG count = 0;
  CK_RV status = functions.C_GetSlotList(CK_FALSE, nullptr, &count);
  // With no slots this returns Success and an empty list, which ChooseSlot turns into TokenAbsent.
  if (status != CKR_OK || count == 0) return Pkcs11MapError(status);
  if (!qx::NoThrow([&] { slots.resize(count); })) return CryptoResult::OutOfMemory;
  status = functions.C_GetSlotList(CK_FALSE, slots.data(), &count);
  // The number of slots may change between the two calls. If it falls from 3 to 2, the unused
  // third entry is cut off; if it grows, the module reports a short buffer and the status below is
  // a failure.
  if (count < slots.size()) slots.resize(count);
  return Pkcs11MapError(status);
}

// A slot that does not call itself hardware is passed over, even with a token in it.
bool HoldsHardwareToken(const CK_SLOT_INFO& slot) {
  return (slot.flags & CKF_HW_SLOT) && (slot.flags & CKF_TOKEN_PRESENT);
}

bool IsUsable(const CK_TOKEN_INFO& token) {
  // Keys are written to the token and Login uses the user PIN, so it must be writable and have
  // that PIN set.
  return !(token.flags & CKF_WRITE_PROTECTED) && (token.flags & CKF_USER_PIN_INITIALIZED);
}

// A token's label is filled up with spaces.
bool HasLabel(const CK_TOKEN_INFO& token, std::string_view label) {
  // The wanted label is cut to the 32 characters of the token's field before both lose their
  // trailing spaces. So "KEYS" matches a field of "KEYS" and 28 spaces, and a label of 40
  // characters matches on its first 32.
  const std::string_view actual = qx::AsText(token.label);
  return qx::TrimRight(actual, " ") == qx::TrimRight(label.substr(0, actual.size()), " ");
}

CPKCS11CryptoTokenObject* AsOwnObject(CCryptoTokenObject* object) {
  return CPKCS11CryptoProvider::Of(object) ? static_cast<CPKCS11CryptoTokenObject*>(object) : nullptr;
}

// Marked as a token object, such a key outlives the session that made it, unlike one made by
// CPKCS11CryptoKey.
Pkcs11KeyTraits TokenKey(CryptoKeyAlg algorithm, const char* label, bool extractable) {
  return {.algorithm = algorithm,
          .label = qx::TextOrEmpty(label),
          .tokenObject = true,
          .extractable = extractable};
}

}  // namespace

CPKCS11CryptoToken* CPKCS11CryptoToken::From(CCryptoToken* token) {
  return CPKCS11CryptoProvider::Of(token) ? static_cast<CPKCS11CryptoToken*>(token) : nullptr;
}

CPKCS11CryptoToken::~CPKCS11CryptoToken() {
  if (IsOpened()) Close();
}

// Null once the provider has been shut down, and then session calls fail without reaching the
// module.
const CK_FUNCTION_LIST* CPKCS11CryptoToken::Functions() const {
  const CPKCS11CryptoProvider* provider = CPKCS11CryptoProvider::Of(this);
  return provider ? provider->Functions() : nullptr;
}

bool CPKCS11CryptoToken::IsGuest() const {
  const CPKCS11CryptoProvider* provider = CPKCS11CryptoProvider::Of(this);
  return provider && provider->IsGuest();
}

CryptoResult CPKCS11CryptoToken::Open(const char* label) {
  const CQxAutoLock lock(mutex_);
  if (!Functions()) return CryptoResult::NotInitialized;
  if (IsOpened()) return CryptoResult::AlreadyInitialized;
  CryptoResult result = ChooseSlot(qx::TextOrEmpty(label));
  if (result == CryptoResult::Success) result = OpenSession(session_);
  if (result == CryptoResult::Success) {
    SetOpened(true);
  } else {
    // The search writes its candidates into the members, so a failed one has to be cleaned up.
    ForgetSlot();
  }
  return result;
}

CryptoResult CPKCS11CryptoToken::ChooseSlot(std::string_view label) {
  const CK_FUNCTION_LIST& functions = *Functions();
  std::vector<CK_SLOT_ID> slots;
  if (const auto result = ListSlots(functions, slots); result != CryptoResult::Success) return result;

  for (const CK_SLOT_ID slot : slots) {
    slot_ = slot;
    // An error from the module ends the whole search, while an unsuitable slot is merely skipped.
    if (const CK_RV status = functions.C_GetSlotInfo(slot, &slotInfo_)) return Pkcs11MapError(status);
    // Must come before C_GetTokenInfo, which fails on an empty slot and would end the search
    // there.
    if (!HoldsHardwareToken(slotInfo_)) continue;
    if (const CK_RV status = functions.C_GetTokenInfo(slot, &tokenInfo_)) return Pkcs11MapError(status);
    if (IsUsable(tokenInfo_) && (label.empty() || HasLabel(tokenInfo_, label))) return CryptoResult::Success;
  }
  return CryptoResult::TokenAbsent;
}

void CPKCS11CryptoToken::ForgetSlot() {
  SetOpened(false);
  SetLoggedIn(false);
  slot_ = 0;
  slotInfo_ = {};
  tokenInfo_ = {};
  session_ = CK_INVALID_HANDLE;
}

CryptoResult CPKCS11CryptoToken::Close() {
  const CQxAutoLock lock(mutex_);
  // A guest's login ends by itself, with the last session that the process has on the token.
  const bool guest = IsGuest();
  // A login is shared by the whole process, so a guest that logged out would log out its host as
  // well.
  CryptoResult result = IsLoggedIn() && !guest ? LogoutLocked() : CryptoResult::Success;
  // After a failed logout the sessions stay open and the token keeps its state, so Close can be
  // called again.
  if (result != CryptoResult::Success) return result;
  result = CloseSession(session_);
  // The sessions of our keys and ciphers end with the slot's, even when our own would not close. A token that
  // was never opened has no slot of its own.
  if (IsOpened() && !guest && Functions()) {
    const CryptoResult closedAll = Pkcs11MapError(Functions()->C_CloseAllSessions(slot_));
    // The first error is the one reported.
    if (result == CryptoResult::Success) result = closedAll;
  }
  if (result == CryptoResult::Success) ForgetSlot();
  return result;
}

CryptoResult CPKCS11CryptoToken::Login(const char* passphrase) {
  const CQxAutoLock lock(mutex_);
  // A null passphrase becomes an empty one. Pkcs11InputBytes then supplies a valid pointer to go
  // with the length of 0.
  const CryptoItem pin = qx::InputItem(qx::AsBytes(qx::TextOrEmpty(passphrase)));
  CK_RV status =
      Session().Invoke(&CK_FUNCTION_LIST::C_Login, CKU_USER, qx::Pkcs11InputBytes(pin), pin.length);
  // A login holds for the whole process, so the host's is ours too.
  if (status == CKR_USER_ALREADY_LOGGED_IN && IsGuest()) status = CKR_OK;
  if (status == CKR_OK) SetLoggedIn(true);
  return Pkcs11MapError(status);
}

CryptoResult CPKCS11CryptoToken::Logout() {
  const CQxAutoLock lock(mutex_);
  return LogoutLocked();
}

// Needs mutex_ held by the caller. Logout and Close share it, and Close already has the lock.
CryptoResult CPKCS11CryptoToken::LogoutLocked() {
  const CryptoResult result = Session().Call(&CK_FUNCTION_LIST::C_Logout);
  if (result == CryptoResult::Success) SetLoggedIn(false);
  return result;
}

CryptoResult CPKCS11CryptoToken::CreateKey(CryptoKeyAlg algorithm, const CryptoItem* value, const char* label,
                                           bool extractable) {
  const CQxAutoLock lock(mutex_);
  // The handle is dropped after the call. The key stays on the token, where FindKey gets it by its
  // label.
  CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
  return Pkcs11CreateSecretKey(Session(), TokenKey(algorithm, label, extractable), value, key);
}

CryptoResult CPKCS11CryptoToken::GenerateKey(CryptoKeyAlg algorithm, const char* label, bool extractable) {
  const CQxAutoLock lock(mutex_);
  CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
  return Pkcs11GenerateSecretKey(Session(), TokenKey(algorithm, label, extractable), key);
}

CryptoResult CPKCS11CryptoToken::FindKey(CCryptoTokenObject* object, CryptoKeyAlg algorithm,
                                         const char* label) {
  const CQxAutoLock lock(mutex_);
  if (algorithm != CryptoKeyAlg::Des3) return CryptoResult::Unsupported;
  CPKCS11CryptoTokenObject* own = AsOwnObject(object);
  if (!own) return CryptoResult::BadArgument;
  // The search starts from the object's present handle, and what it leaves in key is written back
  // whatever the result.
  CK_OBJECT_HANDLE key = own->GetHandle();
  const CryptoResult result = Pkcs11FindSecretKeyByLabel(Session(), qx::TextOrEmpty(label), key);
  own->SetHandle(key);
  return result;
}

CryptoResult CPKCS11CryptoToken::Sync() {
  const CQxAutoLock lock(mutex_);
  // There is no work to do here beyond waiting for a call under way to release the mutex.
  return CryptoResult::Success;
}

CryptoResult CPKCS11CryptoToken::SetLabel(CCryptoTokenObject* object, const char* label) {
  const CQxAutoLock lock(mutex_);
  const CPKCS11CryptoTokenObject* own = AsOwnObject(object);
  if (!own) return CryptoResult::BadArgument;
  CK_ATTRIBUTE attribute = qx::Pkcs11LabelAttribute(qx::TextOrEmpty(label));
  return Session().Call(&CK_FUNCTION_LIST::C_SetAttributeValue, own->GetHandle(), &attribute, CK_ULONG{1});
}

CryptoResult CPKCS11CryptoToken::DestroyObject(CCryptoTokenObject* object) {
  const CQxAutoLock lock(mutex_);
  CPKCS11CryptoTokenObject* own = AsOwnObject(object);
  if (!own) return CryptoResult::BadArgument;
  const CryptoResult result = Session().Call(&CK_FUNCTION_LIST::C_DestroyObject, own->GetHandle());
  // The handle is dropped only once the key is gone, so after a failure the object can be
  // destroyed again.
  if (result == CryptoResult::Success) own->SetHandle(CK_INVALID_HANDLE);
  return result;
}

CryptoResult CPKCS11CryptoToken::OpenSession(CK_SESSION_HANDLE& session) const {
  if (!Functions()) return CryptoResult::NotInitialized;
  CK_SESSION_HANDLE opened = CK_INVALID_HANDLE;
  // PKCS#11 requires the serial flag. The read-write flag is what lets keys be stored on the
  // token.
  const CK_RV status =
      Functions()->C_OpenSession(slot_, CKF_RW_SESSION | CKF_SERIAL_SESSION, nullptr, nullptr, &opened);
  if (status == CKR_OK) session = opened;
  return Pkcs11MapError(status);
}

CryptoResult CPKCS11CryptoToken::CloseSession(CK_SESSION_HANDLE session) const {
  // The temporary reference turns a missing function list or an invalid handle into a failure
  // without calling the module.
  return qx::Pkcs11SessionRef{Functions(), session}.Call(&CK_FUNCTION_LIST::C_CloseSession);
}
