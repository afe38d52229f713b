// The PKCS#11 interface, in this system's own layout, and the road that every call of a module takes.
#pragma once

#include <p11-kit/pkcs11.h>

#include "crypto/CryptoObjects.h"

// With the 32-bit CK_ULONG of Windows, this holds only under the 1-byte packing that modules there expect.
static_assert(sizeof(CK_ATTRIBUTE) == 2 * sizeof(CK_ULONG) + sizeof(void*));

CryptoResult Pkcs11MapError(CK_RV status);

namespace qx {

// An open session as the functions of a module want it. Without one, every call gives CKR_SESSION_CLOSED.
struct Pkcs11SessionRef {
  // Calls a function that takes the session first: Invoke(&CK_FUNCTION_LIST::C_Logout).
  template <typename Function, typename... Arguments>
  CK_RV Invoke(Function CK_FUNCTION_LIST::*function, Arguments... arguments) const {
    return IsOpen() ? (functions->*function)(handle, arguments...) : CKR_SESSION_CLOSED;
  }

  template <typename Function, typename... Arguments>
  CryptoResult Call(Function CK_FUNCTION_LIST::*function, Arguments... arguments) const {
    return Pkcs11MapError(Invoke(function, arguments...));
  }

  // For a function whose last two arguments are a buffer and its length. A module takes a null buffer as a
  // question about the size and reports success, so that is refused here.
  template <typename Function, typename... Arguments>
  CryptoResult CallInto(CryptoItem* out, Function CK_FUNCTION_LIST::*function, Arguments... arguments) const {
    if (!out || !out->data) return CryptoResult::BadArgument;
    CK_ULONG length = out->length;
    const CryptoResult result = Call(function, arguments..., out->data, &length);
    if (result == CryptoResult::Success) out->length = static_cast<std::uint32_t>(length);
    return result;
  }

  bool IsOpen() const { return functions && handle != CK_INVALID_HANDLE; }

  const CK_FUNCTION_LIST* functions = nullptr;
  CK_SESSION_HANDLE handle = CK_INVALID_HANDLE;
};

// Modules refuse a null pointer even with a length of 0.
inline CK_BYTE* Pkcs11InputBytes(const CryptoItem& item) {
  static CK_BYTE nothing = 0;
  return item.length == 0 ? &nothing : item.data;
}

CryptoResult Pkcs11DigestInit(Pkcs11SessionRef session, CryptoHashAlg algorithm);

}  // namespace qx
