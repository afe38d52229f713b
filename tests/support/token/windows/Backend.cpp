// Just enough of a token: one slot, DES3 keys kept in a file, two digests. It is as strict as SoftHSM2 about
// what the library could get wrong, and does the work of a message in its last step.
#include "tests/support/token/Backend.h"

#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/nettle-meta.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {
namespace {

// OpenSession refuses any other number, 0 among them, so a caller has to use the slot that
// GetSlotList gives.
constexpr CK_SLOT_ID kSlot = 7;

// A key with an owner goes when that session closes and is left out of the file; one without an
// owner is saved.
struct Key {
  std::string label;
  std::string value;
  bool isPrivate = false;
  CK_SESSION_HANDLE owner = CK_INVALID_HANDLE;  // none for a token object
};

// Holds the latest search result and the cipher or digest under way. CipherInit and DigestInit
// replace all of it, the search result included.
struct Session {
  std::vector<CK_OBJECT_HANDLE> found;
  CK_MECHANISM_TYPE mechanism = 0;
  std::string key, iv, input;
};

// The functions below use this state without locking; kLocked takes the mutex around them. Keys
// and sessions draw their handles from one counter. The first handle is 1, which leaves
// CK_INVALID_HANDLE, 0, free to mean no owner.
struct Token {
  std::string folder;  // empty unless initialised
  bool loggedIn = false;
  CK_ULONG lastHandle = 0;
  std::map<CK_OBJECT_HANDLE, Key> keys;
  std::map<CK_SESSION_HANDLE, Session> sessions;
} token;
std::mutex tokenMutex;

std::string Text(const void* data, CK_ULONG size) { return {static_cast<const char*>(data), size}; }
std::uint8_t* BytesOf(std::string& text) { return reinterpret_cast<std::uint8_t*>(text.data()); }

// Reads the first line of a file in the token's folder, anew on each call. A missing file gives an
// empty text.
std::string Setting(const char* name) {
  std::string line;
  std::getline(std::ifstream(token.folder + "/" + name), line);
  return line;
}

CK_RV SaveKeys() {
  // Binary, because text mode on Windows would alter raw key bytes such as 0x0A.
  std::ofstream file(token.folder + "/keys", std::ios::binary);
  for (const auto& [handle, key] : token.keys) {
    // Quoting lets labels and raw values hold spaces, quotes and line ends. Entries follow each
    // other without a separator, as in `0"label""value"`, and Initialize reads them back in the
    // same order.
    if (!key.owner) file << key.isPrivate << std::quoted(key.label) << std::quoted(key.value);
  }
  return CKR_OK;
}

// On entry *size is the room in `out`, on return the size needed. With 24 bytes to give and room
// for 8, it becomes 24, nothing is copied, and the caller can repeat the call with a larger
// buffer.
CK_RV Deliver(const std::string& bytes, CK_BYTE* out, CK_ULONG* size) {
  if (std::exchange(*size, static_cast<CK_ULONG>(bytes.size())) < bytes.size()) return CKR_BUFFER_TOO_SMALL;
  std::ranges::copy(bytes, out);
  return CKR_OK;
}

CK_RV Initialize(void* /*arguments*/) {
  // A folder that is set is the mark of an initialised token, which Finalize clears again.
  if (!token.folder.empty()) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
  const char* folder = std::getenv("QX_TEST_TOKEN_FOLDER");
  if (!folder) return CKR_GENERAL_ERROR;
  token.folder = folder;
  std::ifstream file(token.folder + "/keys", std::ios::binary);
  // The owner is not in the file and stays empty, so each key read is a token object. Handles are
  // given afresh and do not survive a Finalize.
  for (Key key; file >> key.isPrivate >> std::quoted(key.label) >> std::quoted(key.value);) {
    token.keys[++token.lastHandle] = key;
  }
  return CKR_OK;
}

CK_RV Finalize(void* /*reserved*/) {
  // Drops the login, the sessions and the keys in memory. Token objects were saved when they were
  // made or changed, so the next Initialize finds them.
  token = {};
  return CKR_OK;
}

CK_RV GetSlotList(CK_BBOOL /*tokenPresent*/, CK_SLOT_ID* slots, CK_ULONG* count) {
  if (slots) *slots = kSlot;
  *count = 1;
  return CKR_OK;
}

CK_RV GetSlotInfo(CK_SLOT_ID /*slot*/, CK_SLOT_INFO* info) {
  *info = {.flags = CKF_TOKEN_PRESENT};
  return CKR_OK;
}

CK_RV GetTokenInfo(CK_SLOT_ID /*slot*/, CK_TOKEN_INFO* info) {
  *info = {.flags = CKF_USER_PIN_INITIALIZED};
  // PKCS#11 pads the label with spaces and ends it with no zero, so the whole field is filled
  // before the label goes over its start.
  std::ranges::fill(info->label, ' ');
  std::ranges::copy(Setting("label"), info->label);
  return CKR_OK;
}

CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS /*flags*/, void*, CK_NOTIFY, CK_SESSION_HANDLE* session) {
  if (slot != kSlot) return CKR_SLOT_ID_INVALID;
  *session = ++token.lastHandle;
  token.sessions[*session] = {};
  return CKR_OK;
}

CK_RV CloseSession(CK_SESSION_HANDLE session) {
  if (!token.sessions.erase(session)) return CKR_SESSION_HANDLE_INVALID;
  std::erase_if(token.keys, [&](const auto& entry) { return entry.second.owner == session; });
  // The login belongs to the token and not to one session, so it lasts until the last session
  // closes.
  if (token.sessions.empty()) token.loggedIn = false;
  return CKR_OK;
}

// Goes through CloseSession, so that session keys and the login are dropped as well.
CK_RV CloseAllSessions(CK_SLOT_ID /*slot*/) {
  while (!token.sessions.empty()) CloseSession(token.sessions.begin()->first);
  return CKR_OK;
}

CK_RV Login(CK_SESSION_HANDLE /*session*/, CK_USER_TYPE user, CK_BYTE* pin, CK_ULONG size) {
  if (token.loggedIn) return CKR_USER_ALREADY_LOGGED_IN;
  // A user type other than CKU_USER fails with the same status as a wrong passphrase.
  token.loggedIn = user == CKU_USER && Text(pin, size) == Setting("passphrase");
  return token.loggedIn ? CKR_OK : CKR_PIN_INCORRECT;
}

CK_RV Logout(CK_SESSION_HANDLE /*session*/) {
  token.loggedIn = false;
  return CKR_OK;
}

// Reads a template into `key`, for making, changing and finding keys alike. It stops at the first
// attribute that it refuses, and skips types that the switch does not name.
CK_RV Apply(std::span<const CK_ATTRIBUTE> attributes, CK_SESSION_HANDLE session, Key& key) {
  for (const CK_ATTRIBUTE& attribute : attributes) {
    const std::string bytes = Text(attribute.pValue, attribute.ulValueLen);
    switch (attribute.type) {
      case CKA_CLASS:
      case CKA_KEY_TYPE:
        // A CK_ULONG has 4 bytes on Windows; a class or key type of another width is refused.
        if (bytes.size() != sizeof(std::uint32_t)) return CKR_ATTRIBUTE_VALUE_INVALID;
        break;
      // A false CKA_TOKEN ties the key to the calling session; a true one makes it a token object.
      case CKA_TOKEN: key.owner = bytes[0] ? CK_INVALID_HANDLE : session; break;
      case CKA_PRIVATE: key.isPrivate = bytes[0] != 0; break;
      case CKA_LABEL: key.label = bytes; break;
      case CKA_VALUE: key.value = bytes; break;
      // The length of a DES3 key is fixed, so a template may not give one.
      case CKA_VALUE_LEN: return CKR_ATTRIBUTE_TYPE_INVALID;
    }
  }
  return CKR_OK;
}

CK_RV GenerateRandom(CK_SESSION_HANDLE /*session*/, CK_BYTE* out, CK_ULONG size) {
  std::random_device source;
  std::generate_n(out, size, [&] { return static_cast<CK_BYTE>(source()); });
  return CKR_OK;
}

CK_RV CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, CK_ULONG count,
                   CK_OBJECT_HANDLE* made) {
  // The key starts with a random value, which a CKA_VALUE in the template then replaces. This lets
  // GenerateKey share the function.
  Key key{.value = std::string(DES3_KEY_SIZE, '\0')};
  GenerateRandom(session, BytesOf(key.value), DES3_KEY_SIZE);
  if (const CK_RV status = Apply({attributes, count}, session, key)) return status;
  // Checked before a handle is given out, so a refused key leaves no trace in the token.
  if (key.isPrivate && !token.loggedIn) return CKR_USER_NOT_LOGGED_IN;
  *made = ++token.lastHandle;
  token.keys[*made] = key;
  return SaveKeys();
}

CK_RV GenerateKey(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_ATTRIBUTE* attributes,
                  CK_ULONG count, CK_OBJECT_HANDLE* made) {
  if (mechanism->mechanism != CKM_DES3_KEY_GEN) return CKR_MECHANISM_INVALID;
  // Without a CKA_VALUE in the template, the random value made there remains as the generated key.
  return CreateObject(session, attributes, count, made);
}

CK_RV DestroyObject(CK_SESSION_HANDLE /*session*/, CK_OBJECT_HANDLE key) {
  return token.keys.erase(key) ? SaveKeys() : CKR_OBJECT_HANDLE_INVALID;
}

CK_RV SetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, CK_ATTRIBUTE* attributes,
                        CK_ULONG count) {
  if (!token.keys.contains(key)) return CKR_OBJECT_HANDLE_INVALID;
  const CK_RV status = Apply({attributes, count}, session, token.keys[key]);
  // Saved after each change, since the label, the value or even the owner may differ now.
  return status == CKR_OK ? SaveKeys() : status;
}

CK_RV FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, CK_ULONG count) {
  Key wanted;
  if (const CK_RV status = Apply({attributes, count}, session, wanted)) return status;
  std::vector<CK_OBJECT_HANDLE>& found = token.sessions.at(session).found;
  found.clear();
  for (const auto& [handle, key] : token.keys) {
    // Only the label is compared, and a template without one looks for an empty label. Private
    // keys show up only after a login.
    if (key.label == wanted.label && (token.loggedIn || !key.isPrivate)) found.push_back(handle);
  }
  return CKR_OK;
}

CK_RV FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* out, CK_ULONG capacity, CK_ULONG* count) {
  const std::vector<CK_OBJECT_HANDLE>& found = token.sessions.at(session).found;
  *count = std::min(capacity, static_cast<CK_ULONG>(found.size()));
  std::copy_n(found.begin(), *count, out);
  return CKR_OK;
}

CK_RV CipherInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
  if (mechanism->mechanism != CKM_DES3_CBC_PAD) return CKR_MECHANISM_INVALID;
  if (mechanism->ulParameterLen != DES3_BLOCK_SIZE) return CKR_MECHANISM_PARAM_INVALID;
  if (!token.keys.contains(key)) return CKR_OBJECT_HANDLE_INVALID;
  // Replaces the session's state, so input from an earlier operation is gone. The key's value is
  // copied, and destroying the key later does not disturb the cipher.
  token.sessions.at(session) = {.key = token.keys[key].value,
                                .iv = Text(mechanism->pParameter, DES3_BLOCK_SIZE)};
  return CKR_OK;
}

CK_RV Absorb(CK_SESSION_HANDLE session, CK_BYTE* in, CK_ULONG size) {
  token.sessions.at(session).input += Text(in, size);
  return CKR_OK;
}

// Only collects input and reports 0 bytes of output; all of the output comes from EncryptFinal or
// DecryptFinal.
CK_RV CipherUpdate(CK_SESSION_HANDLE session, CK_BYTE* in, CK_ULONG size, CK_BYTE* /*out*/,
                   CK_ULONG* produced) {
  *produced = 0;
  return Absorb(session, in, size);
}

// `mode` and `block` are Nettle's functions for one direction.
std::string RunCbc(Session message, decltype(cbc_encrypt) mode, decltype(des3_encrypt) block) {
  // `message` is the function's own copy. CBC moves the IV on and the text is worked on in place,
  // and neither change may reach the session.
  des3_ctx context;
  des3_set_key(&context, BytesOf(message.key));
  mode(&context, reinterpret_cast<nettle_cipher_func*>(block), DES3_BLOCK_SIZE, BytesOf(message.iv),
       message.input.size(), BytesOf(message.input), BytesOf(message.input));
  return message.input;
}

CK_RV EncryptFinal(CK_SESSION_HANDLE session, CK_BYTE* out, CK_ULONG* size) {
  // A copy, so that a call repeated after CKR_BUFFER_TOO_SMALL does not pad the input twice.
  Session message = token.sessions.at(session);
  // Between 1 and 8 bytes, each holding their number: 13 bytes of input get 3 and become 16, while
  // 16 get a full block and become 24.
  const std::size_t padding = DES3_BLOCK_SIZE - message.input.size() % DES3_BLOCK_SIZE;
  message.input.append(padding, static_cast<char>(padding));
  return Deliver(RunCbc(message, cbc_encrypt, des3_encrypt), out, size);
}

CK_RV DecryptFinal(CK_SESSION_HANDLE session, CK_BYTE* out, CK_ULONG* size) {
  const Session& message = token.sessions.at(session);
  // Padded text is never empty and fills whole blocks. The check also ensures that `plain` has a
  // last byte to read.
  if (message.input.empty() || message.input.size() % DES3_BLOCK_SIZE) return CKR_ENCRYPTED_DATA_LEN_RANGE;
  const std::string plain = RunCbc(message, cbc_decrypt, des3_decrypt);
  const char padding = plain.back();
  if (padding < 1 || padding > DES3_BLOCK_SIZE) return CKR_ENCRYPTED_DATA_INVALID;
  // The last byte tells how many to drop: 16 bytes that end in 3 give 13.
  return Deliver(plain.substr(0, plain.size() - padding), out, size);
}

template <auto Final>
CK_RV CipherWhole(CK_SESSION_HANDLE session, CK_BYTE* in, CK_ULONG size, CK_BYTE* out, CK_ULONG* produced) {
  // Assigns instead of appending, so that a second call with a larger buffer starts from the same
  // input.
  token.sessions.at(session).input = Text(in, size);
  return Final(session, out, produced);
}

CK_RV DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism) {
  token.sessions.at(session) = {.mechanism = mechanism->mechanism};
  return CKR_OK;
}

CK_RV DigestKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
  // A key whose value is to go into a digest must have been made with CKA_PRIVATE false.
  if (token.keys.at(key).isPrivate) return CKR_KEY_INDIGESTIBLE;
  token.sessions.at(session).input += token.keys[key].value;
  return CKR_OK;
}

CK_RV DigestFinal(CK_SESSION_HANDLE session, CK_BYTE* out, CK_ULONG* size) {
  Session& message = token.sessions.at(session);
  const nettle_hash& hash = message.mechanism == CKM_SHA_1 ? nettle_sha1 : nettle_md5;
  // One element for each byte of the context: more room than it needs, but aligned for any hash
  // state.
  std::vector<std::max_align_t> context(hash.context_size);
  std::string digest(hash.digest_size, '\0');
  hash.init(context.data());
  hash.update(context.data(), message.input.size(), BytesOf(message.input));
  hash.digest(context.data(), digest.size(), BytesOf(digest));
  return Deliver(digest, out, size);
}

// Runs a function under tokenMutex. The mutex is not recursive, so functions here call each other
// directly, as CloseAllSessions does CloseSession, and not through the table. The lambda captures
// nothing and so converts to the plain function pointer that each entry needs.
template <auto Function>
constexpr auto kLocked = [](auto... arguments) -> CK_RV {
  const std::lock_guard held(tokenMutex);
  return Function(arguments...);
};

template <CK_RV Status>
constexpr auto kAlways = [](auto...) -> CK_RV { return Status; };

// Entries that are not named are null, so each function that the test module forwards needs one
// here. FindObjectsFinal has nothing to do, because FindObjectsInit clears the previous result
// itself.
const CK_FUNCTION_LIST kFunctions{
    .version = {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    .C_Initialize = kLocked<Initialize>,
    .C_Finalize = kLocked<Finalize>,
    .C_GetInfo = kAlways<CKR_OK>,
    .C_GetSlotList = kLocked<GetSlotList>,
    .C_GetSlotInfo = kLocked<GetSlotInfo>,
    .C_GetTokenInfo = kLocked<GetTokenInfo>,
    .C_OpenSession = kLocked<OpenSession>,
    .C_CloseSession = kLocked<CloseSession>,
    .C_CloseAllSessions = kLocked<CloseAllSessions>,
    .C_Login = kLocked<Login>,
    .C_Logout = kLocked<Logout>,
    .C_CreateObject = kLocked<CreateObject>,
    .C_DestroyObject = kLocked<DestroyObject>,
    .C_SetAttributeValue = kLocked<SetAttributeValue>,
    .C_FindObjectsInit = kLocked<FindObjectsInit>,
    .C_FindObjects = kLocked<FindObjects>,
    .C_FindObjectsFinal = kAlways<CKR_OK>,
    .C_EncryptInit = kLocked<CipherInit>,
    .C_Encrypt = kLocked<CipherWhole<EncryptFinal>>,
    .C_EncryptUpdate = kLocked<CipherUpdate>,
    .C_EncryptFinal = kLocked<EncryptFinal>,
    .C_DecryptInit = kLocked<CipherInit>,
    .C_Decrypt = kLocked<CipherWhole<DecryptFinal>>,
    .C_DecryptUpdate = kLocked<CipherUpdate>,
    .C_DecryptFinal = kLocked<DecryptFinal>,
    .C_DigestInit = kLocked<DigestInit>,
    .C_DigestUpdate = kLocked<Absorb>,
    .C_DigestKey = kLocked<DigestKey>,
    .C_DigestFinal = kLocked<DigestFinal>,
    .C_GenerateKey = kLocked<GenerateKey>,
    .C_SeedRandom = kAlways<CKR_RANDOM_SEED_NOT_SUPPORTED>,
    .C_GenerateRandom = kLocked<GenerateRandom>,
};

}  // namespace

const CK_FUNCTION_LIST* TokenBackend() { return &kFunctions; }

}  // namespace qx::test
