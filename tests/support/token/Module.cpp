// The PKCS#11 module that tests load. It forwards to the backend what the library calls, as the controls say.
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "QxExport.h"
#include "tests/support/token/Backend.h"
#include "tests/support/token/TokenControls.h"

namespace {

qx::test::TokenControls controls;
// Set by the first C_GetFunctionList that obtains one and then kept. The forwarding functions read
// it on each call.
const CK_FUNCTION_LIST* backend = nullptr;
CK_FUNCTION_LIST functions;

// A real module that is called after its statics have gone crashes now and then. This one does every time.
std::atomic<bool> gone{false};
// Matters only for its destructor, which runs at exit or when the module is unloaded. After that,
// a PKCS#11 call into this module aborts in Injected.
const struct Statics {
  ~Statics() { gone = true; }
} statics;

CK_RV Injected(std::string_view function) {
  if (gone) std::abort();
  // Compares up to the first zero of the array, not all 32 characters. An empty name therefore
  // matches no function, which is how StopFailing works.
  return function == controls.failingFunction.data() ? controls.failure : CKR_OK;
}

template <typename Call>
auto CallBackend(Call call) {
  // Read once, so that the call with false reaches the same hook as the call with true.
  const auto around = controls.aroundBackend;
  if (around) around(true);
  const auto result = call();
  if (around) around(false);
  return result;
}

// `onSuccess` is a statement that sees the arguments as the tuple `given`.
#define QX_FORWARD_THEN(function, onSuccess)                                                     \
  functions.function = [](auto... arguments) -> CK_RV {                                          \
    CK_RV status = Injected(#function);                                                          \
    if (status == CKR_OK) status = CallBackend([&] { return backend->function(arguments...); }); \
    [[maybe_unused]] const std::tuple given(arguments...);                                       \
    if (status == CKR_OK) onSuccess;                                                             \
    return status;                                                                               \
  }
// For functions that need nothing noted or changed after success; the empty statement fills the
// macro's second place.
#define QX_FORWARD(function) QX_FORWARD_THEN(function, (void)0)

void NoteInitialized(bool initialized) {
  controls.initialized = initialized;
  controls.openSessions = 0;
}

void NoteOpened(CK_SESSION_HANDLE session) {
  ++controls.openSessions;
  controls.lastSession = session;
}

// The type of the info pointer picks between the two overloads. Each only adds its flag, so with
// the control off the backend's own answer stands.
void Adjust(CK_SLOT_INFO* slot) {
  if (controls.hardware) slot->flags |= CKF_HW_SLOT;
}

void Adjust(CK_TOKEN_INFO* token) {
  if (controls.writeProtected) token->flags |= CKF_WRITE_PROTECTED;
}

// Functions that are not listed here stay null, as `functions` has static storage. One that the
// library begins to use has to be added here, and the backend must offer it too.
void FillFunctions() {
  functions.version = backend->version;
  QX_FORWARD_THEN(C_Initialize, NoteInitialized(true));
  QX_FORWARD_THEN(C_Finalize, NoteInitialized(false));
  // Element 1 is the second argument, the caller's info structure, which the backend has filled by
  // now.
  QX_FORWARD_THEN(C_GetSlotInfo, Adjust(std::get<1>(given)));
  QX_FORWARD_THEN(C_GetTokenInfo, Adjust(std::get<1>(given)));
  // Element 4 is the fifth argument, where the backend has just stored the new session's handle.
  QX_FORWARD_THEN(C_OpenSession, NoteOpened(*std::get<4>(given)));
  QX_FORWARD_THEN(C_CloseSession, --controls.openSessions);
  QX_FORWARD_THEN(C_CloseAllSessions, controls.openSessions = 0);
  QX_FORWARD(C_GetInfo);
  QX_FORWARD(C_GetSlotList);
  QX_FORWARD(C_Login);
  QX_FORWARD(C_Logout);
  QX_FORWARD(C_CreateObject);
  QX_FORWARD(C_GenerateKey);
  QX_FORWARD(C_DestroyObject);
  QX_FORWARD(C_SetAttributeValue);
  QX_FORWARD(C_FindObjectsInit);
  QX_FORWARD(C_FindObjects);
  QX_FORWARD(C_FindObjectsFinal);
  QX_FORWARD(C_EncryptInit);
  QX_FORWARD(C_Encrypt);
  QX_FORWARD(C_EncryptUpdate);
  QX_FORWARD(C_EncryptFinal);
  QX_FORWARD(C_DecryptInit);
  QX_FORWARD(C_Decrypt);
  QX_FORWARD(C_DecryptUpdate);
  QX_FORWARD(C_DecryptFinal);
  QX_FORWARD(C_DigestInit);
  QX_FORWARD(C_DigestUpdate);
  QX_FORWARD(C_DigestKey);
  QX_FORWARD(C_DigestFinal);
  QX_FORWARD(C_SeedRandom);
  QX_FORWARD(C_GenerateRandom);
}

}  // namespace

extern "C" QX_EXPORT qx::test::TokenControls* QxTestTokenControls() { return &controls; }

extern "C" QX_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  // CKR_OK is 0, so only a real failure returns here.
  if (const CK_RV status = Injected("C_GetFunctionList")) return status;
  // A null answer is not kept: the next call asks for the backend again.
  if (!backend) backend = CallBackend(qx::test::TokenBackend);
  if (!backend) return CKR_GENERAL_ERROR;
  FillFunctions();
  *list = &functions;
  return CKR_OK;
}
