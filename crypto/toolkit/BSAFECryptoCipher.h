#pragma once

#include "crypto/CryptoObjects.h"
#include "crypto/toolkit/BSAFECryptoKey.h"
#include "crypto/toolkit/CipherStream.h"

// Each direction reads the key's value once, at its first Init. RC4 takes no IV and serves one stream each
// way.
//
// An output that is too small leaves the message open, for another try. A message that cannot be decrypted is
// closed.
class CBSAFECryptoCipher final : public CCryptoCipher {
 public:
  CryptoResult Init(CryptoCipherAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoCipherAlg algorithm) const override { return algorithm <= CryptoCipherAlg::Des3Cbc; }
  CryptoResult SetKey(CCryptoKey* key) override;

  CryptoResult EncryptInit(const CryptoItem* iv) override { return Open(encryption_, iv); }
  CryptoResult Encrypt(const CryptoItem* in, CryptoItem* out) override { return Whole(encryption_, in, out); }
  CryptoResult EncryptUpdate(const CryptoItem* in, CryptoItem* out) override {
    return Update(encryption_, in, out);
  }
  CryptoResult EncryptFinal(CryptoItem* out) override { return Final(encryption_, out); }

  CryptoResult DecryptInit(const CryptoItem* iv) override { return Open(decryption_, iv); }
  CryptoResult Decrypt(const CryptoItem* in, CryptoItem* out) override { return Whole(decryption_, in, out); }
  CryptoResult DecryptUpdate(const CryptoItem* in, CryptoItem* out) override {
    return Update(decryption_, in, out);
  }
  CryptoResult DecryptFinal(CryptoItem* out) override { return Final(decryption_, out); }

 private:
  CryptoResult Open(qx::CipherStream& stream, const CryptoItem* iv);
  CryptoResult Update(qx::CipherStream& stream, const CryptoItem* in, CryptoItem* out);
  CryptoResult Final(qx::CipherStream& stream, CryptoItem* out);
  CryptoResult Whole(qx::CipherStream& stream, const CryptoItem* in, CryptoItem* out);

  qx::CipherStream encryption_{qx::CipherStream::Direction::Encrypt};
  qx::CipherStream decryption_{qx::CipherStream::Direction::Decrypt};
  const qx::CipherStream* open_ = nullptr;  // one of the two, while it has a message under way
  const CBSAFECryptoKey* key_ = nullptr;
};
