/*
 * Finds, imports and generates DES3 secret keys through a PKCS#11 session. Both ways of making a
 * key pass CheckNewKey first, which runs the label search, and then take their common attributes
 * from AttributesOf, so a new key carries the same class, type and label that a later search
 * matches on. A handle goes out to the caller only after the module has reported success.
 */
#include "crypto/pkcs11/SecretKeys.h"

#include <algorithm>
#include <array>

namespace {

// Attributes hold the addresses of these four constants, so they need static storage: the array
// that AttributesOf returns would otherwise point at dead locals.
constexpr CK_OBJECT_CLASS kKeyClass = CKO_SECRET_KEY;
constexpr CK_KEY_TYPE kKeyType = CKK_DES3;
constexpr CK_BBOOL kTrue = CK_TRUE;
constexpr CK_BBOOL kFalse = CK_FALSE;
// Any room for two or more tells a single match from several. Matches beyond this number are not
// fetched.
constexpr std::size_t kMostKeysFound = 8;
// Must equal the number of entries in AttributesOf. With fewer entries the array would end in
// zeroed attributes, which would still go to the module.
constexpr std::size_t kTraitCount = 10;

// The attribute points at `scalar`, which a module only reads.
template <typename Scalar>
CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, const Scalar& scalar) {
  return {type, const_cast<Scalar*>(&scalar), sizeof(Scalar)};
}

// Both branches are lvalues of one type, so the conditional yields the constant itself and not a
// temporary, and its address stays good after the return.
CK_ATTRIBUTE Flag(CK_ATTRIBUTE_TYPE type, bool set) { return Attribute(type, set ? kTrue : kFalse); }

// One trait drives three flags: an extractable key is neither private nor sensitive, any other key
// is both. The label entry points into the traits' text, which must outlive the array.
std::array<CK_ATTRIBUTE, kTraitCount> AttributesOf(const Pkcs11KeyTraits& traits) {
  return {Attribute(CKA_CLASS, kKeyClass),
          Flag(CKA_TOKEN, traits.tokenObject),
          Flag(CKA_PRIVATE, !traits.extractable),
          Flag(CKA_MODIFIABLE, true),
          qx::Pkcs11LabelAttribute(traits.label),
          Attribute(CKA_KEY_TYPE, kKeyType),
          Flag(CKA_ENCRYPT, true),
          Flag(CKA_DECRYPT, true),
          Flag(CKA_SENSITIVE, !traits.extractable),
          Flag(CKA_EXTRACTABLE, traits.extractable)};
}

// A search that fails proves nothing, and a second key under a label would make the first one unusable.
CryptoResult CheckNewKey(qx::Pkcs11SessionRef session, const Pkcs11KeyTraits& traits) {
  if (traits.algorithm != CryptoKeyAlg::Des3) return CryptoResult::Unsupported;
  if (traits.label.empty()) return CryptoResult::Success;
  CK_OBJECT_HANDLE existing = CK_INVALID_HANDLE;
  // Here NotFound is the good outcome. One match comes back as Success and is turned into
  // Duplicate; several are Duplicate already and pass through, as does a failed search.
  const CryptoResult search = Pkcs11FindSecretKeyByLabel(session, traits.label, existing);
  if (search == CryptoResult::NotFound) return CryptoResult::Success;
  return search == CryptoResult::Success ? CryptoResult::Duplicate : search;
}

// Only a complaint about the attributes themselves is worth a second try with fewer of them; other
// failures are reported as they are.
bool RefusesTemplate(CK_RV status) {
  return status == CKR_ATTRIBUTE_TYPE_INVALID || status == CKR_ATTRIBUTE_VALUE_INVALID ||
         status == CKR_ATTRIBUTE_READ_ONLY || status == CKR_TEMPLATE_INCONSISTENT;
}

}  // namespace

CK_ATTRIBUTE qx::Pkcs11LabelAttribute(std::string_view label) {
  // An empty view may hold a null pointer, so it is swapped for a valid one with length 0. The
  // length counts no terminator: "key1" gives 4.
  return {CKA_LABEL, const_cast<char*>(label.empty() ? "" : label.data()),
          static_cast<CK_ULONG>(label.size())};
}

CryptoResult Pkcs11FindSecretKeyByLabel(qx::Pkcs11SessionRef session, std::string_view label,
                                        CK_OBJECT_HANDLE& key) {
  // CKA_TOKEN is not among the criteria, so session objects match as well as those kept on the
  // token.
  std::array wanted{Attribute(CKA_CLASS, kKeyClass), Attribute(CKA_KEY_TYPE, kKeyType),
                    qx::Pkcs11LabelAttribute(label)};
  const CryptoResult begun =
      session.Call(&CK_FUNCTION_LIST::C_FindObjectsInit, wanted.data(), CK_ULONG{wanted.size()});
  if (begun != CryptoResult::Success) return begun;

  std::array<CK_OBJECT_HANDLE, kMostKeysFound> found{};
  CK_ULONG count = 0;
  const CryptoResult searched =
      session.Call(&CK_FUNCTION_LIST::C_FindObjects, found.data(), CK_ULONG{found.size()}, &count);
  // Runs even when the search failed, since a session has room for one active search and the next
  // C_FindObjectsInit would be refused. The search's own error is still the one reported first.
  const CryptoResult ended = session.Call(&CK_FUNCTION_LIST::C_FindObjectsFinal);
  if (searched != CryptoResult::Success) return searched;
  if (ended != CryptoResult::Success) return ended;

  if (count == 0) return CryptoResult::NotFound;
  key = found.front();
  return count == 1 ? CryptoResult::Success : CryptoResult::Duplicate;
}

CryptoResult Pkcs11CreateSecretKey(qx::Pkcs11SessionRef session, const Pkcs11KeyTraits& traits,
                                   const CryptoItem* value, CK_OBJECT_HANDLE& key) {
  if (!value || !value->data) return CryptoResult::BadArgument;
  if (const auto result = CheckNewKey(session, traits); result != CryptoResult::Success) return result;

  // A named CK_ULONG, because the length attribute points at it through both attempts below.
  const CK_ULONG valueLength = value->length;
  // Slots 0 to 9 hold the traits, 10 the value and 11 its length. The length comes last so that
  // passing 11 instead of 12 leaves out just that entry.
  std::array<CK_ATTRIBUTE, kTraitCount + 2> attributes{};
  std::ranges::copy(AttributesOf(traits), attributes.begin());
  attributes[kTraitCount] = {CKA_VALUE, value->data, valueLength};
  attributes.back() = Attribute(CKA_VALUE_LEN, valueLength);

  CK_OBJECT_HANDLE made = CK_INVALID_HANDLE;
  // Uses Invoke for the raw status, which RefusesTemplate needs to see before it is mapped.
  const auto create = [&](CK_ULONG count) {
    return session.Invoke(&CK_FUNCTION_LIST::C_CreateObject, attributes.data(), count, &made);
  };
  CK_RV status = create(attributes.size());
  // The standard gives a DES3 key no length attribute, and a strict module insists on that.
  if (RefusesTemplate(status)) status = create(attributes.size() - 1);
  if (status == CKR_OK) key = made;
  return Pkcs11MapError(status);
}

CryptoResult Pkcs11GenerateSecretKey(qx::Pkcs11SessionRef session, const Pkcs11KeyTraits& traits,
                                     CK_OBJECT_HANDLE& key) {
  if (const auto result = CheckNewKey(session, traits); result != CryptoResult::Success) return result;

  auto attributes = AttributesOf(traits);
  CK_MECHANISM mechanism{CKM_DES3_KEY_GEN, nullptr, 0};
  CK_OBJECT_HANDLE made = CK_INVALID_HANDLE;
  const CryptoResult result = session.Call(&CK_FUNCTION_LIST::C_GenerateKey, &mechanism, attributes.data(),
                                           CK_ULONG{attributes.size()}, &made);
  if (result == CryptoResult::Success) key = made;
  return result;
}
