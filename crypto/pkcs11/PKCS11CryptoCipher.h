/*
 * Encrypts and decrypts with a key that stays on the token. The calls go in the order Init,
 * SetKey, then EncryptInit or DecryptInit, followed either by updates and a final step or by a
 * single Encrypt or Decrypt.
 */
#pragma once

#include <optional>

#include "crypto/CryptoObjects.h"
#include "crypto/pkcs11/OwnSession.h"

// DES3 in CBC mode with padding, run by the token. A message stays open until its last step succeeds.
class CPKCS11CryptoCipher final : public CCryptoCipher {
 public:
  CryptoResult Init(CryptoCipherAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoCipherAlg algorithm) const override { return algorithm == CryptoCipherAlg::Des3Cbc; }
  CryptoResult SetKey(CCryptoKey* key) override;
  CryptoResult EncryptInit(const CryptoItem* iv) override;
  CryptoResult Encrypt(const CryptoItem* in, CryptoItem* out) override;
  CryptoResult EncryptUpdate(const CryptoItem* in, CryptoItem* out) override;
  CryptoResult EncryptFinal(CryptoItem* out) override;
  CryptoResult DecryptInit(const CryptoItem* iv) override;
  CryptoResult Decrypt(const CryptoItem* in, CryptoItem* out) override;
  CryptoResult DecryptUpdate(const CryptoItem* in, CryptoItem* out) override;
  CryptoResult DecryptFinal(CryptoItem* out) override;

 private:
  enum class Direction { Encrypt, Decrypt };

  // The module's functions have the same types in both directions.
  CryptoResult Begin(Direction direction, CK_C_EncryptInit CK_FUNCTION_LIST::*function, const CryptoItem* iv);
  // On entry out->length is the room in the buffer; after a success it is the number of bytes
  // written.
  CryptoResult Feed(Direction direction, CK_C_Encrypt CK_FUNCTION_LIST::*function, const CryptoItem* in,
                    CryptoItem* out);
  CryptoResult Finish(Direction direction, CK_C_EncryptFinal CK_FUNCTION_LIST::*function, CryptoItem* out);
  CryptoResult CloseOnSuccess(CryptoResult result);

  // The module keeps the state of a running message in the session, so sharing one would mix up
  // messages.
  qx::Pkcs11OwnSession session_;
  CK_OBJECT_HANDLE key_ = CK_INVALID_HANDLE;
  // Empty while no message is open.
  std::optional<Direction> open_;
};
