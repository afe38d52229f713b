// Finds and makes DES3 keys on a token. A label names one key; any number of keys may have none.
#pragma once

#include <string_view>

#include "crypto/pkcs11/Cryptoki.h"

struct Pkcs11KeyTraits {
  CryptoKeyAlg algorithm = CryptoKeyAlg::Des3;
  std::string_view label;
  bool tokenObject = false;  // kept on the token, where a session object ends with its session
  bool extractable = false;
};

// NotFound; or Success or Duplicate, with the first key found in `key`.
CryptoResult Pkcs11FindSecretKeyByLabel(qx::Pkcs11SessionRef session, std::string_view label,
                                        CK_OBJECT_HANDLE& key);

// Both give Duplicate when the label is taken, and change `key` only on success.
CryptoResult Pkcs11CreateSecretKey(qx::Pkcs11SessionRef session, const Pkcs11KeyTraits& traits,
                                   const CryptoItem* value, CK_OBJECT_HANDLE& key);
CryptoResult Pkcs11GenerateSecretKey(qx::Pkcs11SessionRef session, const Pkcs11KeyTraits& traits,
                                     CK_OBJECT_HANDLE& key);

namespace qx {

// The attribute points into `label`.
CK_ATTRIBUTE Pkcs11LabelAttribute(std::string_view label);

}  // namespace qx
