// The provider-neutral object model, implemented in software by toolkit/ and on a token by pkcs11/.
//
// A provider creates an object, its factory stamps it, and Init gives it an algorithm. An object serves one
// caller at a time and no operation throws. Modules of one process hand each other these objects, so the
// order of the fields and of the virtual operations is fixed.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Bytes.h"
#include "crypto/CryptoResult.h"

// As an input, some bytes, which are never written to. As an output, a buffer: `length` is its capacity on
// entry and the number of bytes produced on return.
struct CryptoItem {
  std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
};

namespace qx {

inline CryptoItem OutputItem(MutableByteSpan buffer) {
  return {buffer.data(), static_cast<std::uint32_t>(buffer.size())};
}
inline CryptoItem InputItem(ByteSpan bytes) {
  return OutputItem({const_cast<std::uint8_t*>(bytes.data()), bytes.size()});
}
inline MutableByteSpan BytesOf(const CryptoItem& item) { return {item.data, item.length}; }

}  // namespace qx

enum class CryptoProviderId : std::uint32_t { Toolkit = 0, Pkcs11 = 1 };

enum class CryptoObjectType : std::uint32_t {
  Provider = 0,
  Token = 1,
  TokenObject = 2,
  Key = 3,
  Cipher = 4,
  Hash = 5,
  Random = 6,
};

// The block ciphers pad as PKCS#5 does; RC2 has 192 effective key bits.
enum class CryptoCipherAlg : std::uint32_t { Rc2Cbc = 0, Rc4 = 1, Des3Cbc = 2 };
enum class CryptoHashAlg : std::uint32_t { Sha1 = 0, Md5 = 1 };
enum class CryptoKeyAlg : std::uint32_t { Bytes24 = 0, Bytes16 = 1, Des3 = 2 };
// A generator of the object's own, or the one that all objects of its provider share.
enum class CryptoRandomAlg : std::uint32_t { Own = 0, Shared = 1 };

class CCryptoProvider;
class CCryptoToken;

class CCryptoObject {
 public:
  CCryptoObject(const CCryptoObject&) = delete;
  CCryptoObject& operator=(const CCryptoObject&) = delete;
  virtual ~CCryptoObject() = default;

  void Stamp(CryptoProviderId providerId, CryptoObjectType type, CCryptoProvider* provider) {
    providerId_ = providerId;
    type_ = type;
    provider_ = provider;
  }
  CryptoProviderId GetProviderId() const { return providerId_; }
  CryptoObjectType GetType() const { return type_; }
  CCryptoProvider* GetProvider() const { return provider_; }

 protected:
  CCryptoObject() = default;

 private:
  CryptoProviderId providerId_ = CryptoProviderId::Toolkit;
  CryptoObjectType type_ = CryptoObjectType::Provider;
  CCryptoProvider* provider_ = nullptr;
};

inline void CryptoDeleteObject(CCryptoObject* object) { delete object; }

class CCryptoProvider : public CCryptoObject {
 public:
  virtual CryptoResult Init(const void* argument) = 0;
  virtual CryptoResult Uninit() = 0;
  // Not yet stamped. Null for a type that the provider lacks, and when memory runs out.
  virtual std::unique_ptr<CCryptoObject> CreateObject(CryptoObjectType type) = 0;
  virtual bool IsTokenProvider() const = 0;
};

namespace qx {

// What keys, ciphers, digests and generators have in common. The context is the open token, which must
// outlive the object; the toolkit's objects keep it without using it.
template <typename Algorithm>
class CryptoAlgorithmObject : public CCryptoObject {
 public:
  virtual CryptoResult Init(Algorithm algorithm, CCryptoToken* context) = 0;
  virtual bool IsSupported(Algorithm algorithm) const = 0;

  Algorithm GetAlgorithm() const { return algorithm_; }
  CCryptoToken* GetContext() const { return context_; }

 protected:
  void SetAlgorithm(Algorithm algorithm) { algorithm_ = algorithm; }
  void SetContext(CCryptoToken* context) { context_ = context; }

 private:
  Algorithm algorithm_{};
  CCryptoToken* context_ = nullptr;
};

}  // namespace qx

class CCryptoKey : public qx::CryptoAlgorithmObject<CryptoKeyAlg> {
 public:
  virtual CryptoResult SetValue(const CryptoItem* value, bool extractable) = 0;
  virtual CryptoResult GetValue(CryptoItem* out) = 0;
  virtual CryptoResult DigestValue(CryptoHashAlg algorithm, CryptoItem* out) = 0;
  virtual CryptoResult Generate(bool extractable) = 0;
  // Binds the object to a key on the token; DetachHandle forgets that key without destroying it.
  virtual CryptoResult LoadByLabel(const char* label) = 0;
  virtual CryptoResult DetachHandle() = 0;
};

// A message is an Init, any number of Updates and a Final; Encrypt and Decrypt are one Update and the Final.
// One message is open at a time, in either direction.
class CCryptoCipher : public qx::CryptoAlgorithmObject<CryptoCipherAlg> {
 public:
  // The key must outlive its use by the cipher.
  virtual CryptoResult SetKey(CCryptoKey* key) = 0;
  virtual CryptoResult EncryptInit(const CryptoItem* iv) = 0;
  virtual CryptoResult Encrypt(const CryptoItem* in, CryptoItem* out) = 0;
  virtual CryptoResult EncryptUpdate(const CryptoItem* in, CryptoItem* out) = 0;
  virtual CryptoResult EncryptFinal(CryptoItem* out) = 0;
  virtual CryptoResult DecryptInit(const CryptoItem* iv) = 0;
  virtual CryptoResult Decrypt(const CryptoItem* in, CryptoItem* out) = 0;
  virtual CryptoResult DecryptUpdate(const CryptoItem* in, CryptoItem* out) = 0;
  virtual CryptoResult DecryptFinal(CryptoItem* out) = 0;
};

class CCryptoRandom : public qx::CryptoAlgorithmObject<CryptoRandomAlg> {
 public:
  virtual CryptoResult Seed(const CryptoItem* seed) = 0;
  // Fills the whole of `out`.
  virtual CryptoResult Generate(CryptoItem* out) = 0;
};

class CCryptoHash : public qx::CryptoAlgorithmObject<CryptoHashAlg> {
 public:
  virtual CryptoResult DigestInit() = 0;
  virtual CryptoResult DigestUpdate(const CryptoItem* in) = 0;
  virtual CryptoResult DigestKey(CCryptoKey* key) = 0;
  virtual CryptoResult DigestFinal(CryptoItem* out) = 0;
  virtual CryptoResult Digest(const CryptoItem* in, CryptoItem* out) = 0;

 protected:
  // Digest, in terms of the other operations.
  CryptoResult DigestInSteps(const CryptoItem* in, CryptoItem* out) {
    CryptoResult result = DigestInit();
    if (result == CryptoResult::Success) result = DigestUpdate(in);
    return result == CryptoResult::Success ? DigestFinal(out) : result;
  }
};

// Names a key that is held on a token.
class CCryptoTokenObject : public CCryptoObject {
 public:
  virtual CryptoResult Init(CCryptoToken* /*token*/) { return CryptoResult::Success; }

  CCryptoToken* GetToken() const { return token_; }

 protected:
  void SetToken(CCryptoToken* token) { token_ = token; }

 private:
  CCryptoToken* token_ = nullptr;
};

// Unlike the other objects, a token may be called from several threads.
class CCryptoToken : public CCryptoObject {
 public:
  virtual CryptoResult Init() = 0;
  virtual CryptoResult Open(const char* label) = 0;
  // Logs out first.
  virtual CryptoResult Close() = 0;
  virtual CryptoResult Login(const char* passphrase) = 0;
  virtual CryptoResult Logout() = 0;
  virtual CryptoResult CreateKey(CryptoKeyAlg algorithm, const CryptoItem* value, const char* label,
                                 bool extractable) = 0;
  virtual CryptoResult GenerateKey(CryptoKeyAlg algorithm, const char* label, bool extractable) = 0;
  virtual CryptoResult FindKey(CCryptoTokenObject* object, CryptoKeyAlg algorithm, const char* label) = 0;
  virtual CryptoResult Sync() = 0;
  virtual CryptoResult SetLabel(CCryptoTokenObject* object, const char* label) = 0;
  virtual CryptoResult DestroyObject(CCryptoTokenObject* object) = 0;

  bool IsOpened() const { return opened_; }
  bool IsLoggedIn() const { return loggedIn_; }

 protected:
  void SetOpened(bool opened) { opened_ = opened; }
  void SetLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }

 private:
  bool opened_ = false;
  bool loggedIn_ = false;
};
