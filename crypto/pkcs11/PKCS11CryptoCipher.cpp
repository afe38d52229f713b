/*
 * Runs DES3 messages on the token, through a session that belongs to this cipher alone. The public
 * methods pick a direction and the matching module function, and Begin, Feed and Finish do the
 * work. They share open_, which holds the direction of the message under way: Begin sets it, Feed
 * and Finish insist on it, and the step that completes the message clears it.
 */
#include "crypto/pkcs11/PKCS11CryptoCipher.h"

#include "crypto/pkcs11/PKCS11CryptoKey.h"

CryptoResult CPKCS11CryptoCipher::Init(CryptoCipherAlg algorithm, CCryptoToken* context) {
  if (const auto result = session_.Open(context); result != CryptoResult::Success) return result;
  if (!IsSupported(algorithm)) return CryptoResult::Unsupported;
  SetAlgorithm(algorithm);
  SetContext(context);
  return CryptoResult::Success;
}

CryptoResult CPKCS11CryptoCipher::SetKey(CCryptoKey* key) {
  if (!key || key->GetAlgorithm() != CryptoKeyAlg::Des3) return CryptoResult::BadArgument;
  // A key handle has a meaning only on its own token, so key and cipher must share the same
  // context.
  if (key->GetContext() != GetContext()) return CryptoResult::Unsupported;
  // Only the handle is kept. A key made by SetValue or Generate ends with its key object, which
  // must therefore outlive its use here.
  key_ = CPKCS11CryptoKey::HandleOf(key);
  return key_ == CK_INVALID_HANDLE ? CryptoResult::BadArgument : CryptoResult::Success;
}

CryptoResult CPKCS11CryptoCipher::EncryptInit(const CryptoItem* iv) {
  return Begin(Direction::Encrypt, &CK_FUNCTION_LIST::C_EncryptInit, iv);
}

CryptoResult CPKCS11CryptoCipher::Encrypt(const CryptoItem* in, CryptoItem* out) {
  return CloseOnSuccess(Feed(Direction::Encrypt, &CK_FUNCTION_LIST::C_Encrypt, in, out));
}

CryptoResult CPKCS11CryptoCipher::EncryptUpdate(const CryptoItem* in, CryptoItem* out) {
  return Feed(Direction::Encrypt, &CK_FUNCTION_LIST::C_EncryptUpdate, in, out);
}

CryptoResult CPKCS11CryptoCipher::EncryptFinal(CryptoItem* out) {
  return Finish(Direction::Encrypt, &CK_FUNCTION_LIST::C_EncryptFinal, out);
}

CryptoResult CPKCS11CryptoCipher::DecryptInit(const CryptoItem* iv) {
  return Begin(Direction::Decrypt, &CK_FUNCTION_LIST::C_DecryptInit, iv);
}

CryptoResult CPKCS11CryptoCipher::Decrypt(const CryptoItem* in, CryptoItem* out) {
  return CloseOnSuccess(Feed(Direction::Decrypt, &CK_FUNCTION_LIST::C_Decrypt, in, out));
}

CryptoResult CPKCS11CryptoCipher::DecryptUpdate(const CryptoItem* in, CryptoItem* out) {
  return Feed(Direction::Decrypt, &CK_FUNCTION_LIST::C_DecryptUpdate, in, out);
}

CryptoResult CPKCS11CryptoCipher::DecryptFinal(CryptoItem* out) {
  return Finish(Direction::Decrypt, &CK_FUNCTION_LIST::C_DecryptFinal, out);
}

CryptoResult CPKCS11CryptoCipher::Begin(Direction direction, CK_C_EncryptInit CK_FUNCTION_LIST::*function,
                                        const CryptoItem* iv) {
  // One session carries one message at a time, so an unfinished one blocks a new start in either
  // direction.
  if (open_) return CryptoResult::Busy;
  if (!IsSupported(GetAlgorithm())) return CryptoResult::Unsupported;
  if (!iv) return CryptoResult::BadArgument;
  // The padding adds 1 to 8 bytes: 13 bytes of input encrypt to 16, and 16 bytes to 24. The output
  // buffer needs room for that.
  CK_MECHANISM mechanism{CKM_DES3_CBC_PAD, iv->data, iv->length};
  const CryptoResult result = session_.Get().Call(function, &mechanism, key_);
  if (result == CryptoResult::Success) open_ = direction;
  return result;
}

CryptoResult CPKCS11CryptoCipher::Feed(Direction direction, CK_C_Encrypt CK_FUNCTION_LIST::*function,
                                       const CryptoItem* in, CryptoItem* out) {
  if (!in || !out) return CryptoResult::BadArgument;
  // An empty open_ equals neither direction, so this catches a missing start as well as the wrong
  // direction.
  if (open_ != direction) return CryptoResult::NotInitialized;
  return session_.Get().CallInto(out, function, qx::Pkcs11InputBytes(*in), in->length);
}

CryptoResult CPKCS11CryptoCipher::Finish(Direction direction, CK_C_EncryptFinal CK_FUNCTION_LIST::*function,
                                         CryptoItem* out) {
  if (!out) return CryptoResult::BadArgument;
  if (open_ != direction) return CryptoResult::NotInitialized;
  return CloseOnSuccess(session_.Get().CallInto(out, function));
}

CryptoResult CPKCS11CryptoCipher::CloseOnSuccess(CryptoResult result) {
  // After a failure the message stays open here. A module that found the buffer too small keeps
  // its side open too, so the step can be repeated with a larger one.
  if (result == CryptoResult::Success) open_.reset();
  return result;
}
