/*
 * Holds a handle's agent keys and encrypts and decrypts tokens with them. Updates write the slots
 * under the lock, while the token calls take one copy of all slots and do the cipher work on it,
 * so an update in the middle of a call cannot mix old and new keys. Validity and update time are
 * atomics outside the lock, so asking whether the store is stale does not wait for a writer.
 */
#include "agentapi/QxAgentKeyStore.h"

#include <algorithm>

#include "platform/Clock.h"

namespace {

constexpr std::int64_t kFreshSeconds = 30;

// Takes the first 24 bytes and ignores the rest, so 32 bytes are accepted and cut. Anything that
// is no key leaves the slot unchanged.
bool StoreKey(qx::ByteSpan bytes, CRC2CryptoProviderString::Key& slot) {
  if (!QxAgentKeyStore::IsKey(bytes)) return false;
  std::copy_n(bytes.begin(), slot.size(), slot.begin());
  return true;
}

std::optional<qx::SecretString> DecryptWith(const CRC2CryptoProviderString::Key& key,
                                            std::string_view token) {
  // An empty slot is 24 zero bytes: trying it would accept a token that anyone can forge.
  if (!QxAgentKeyStore::IsKey(key)) return std::nullopt;
  auto text = CRC2CryptoProviderString(key).DecryptWithHmac(token);
  if (!text) return std::nullopt;
  // NULs at the end are padding. One before them would hide the rest of the text, so such a text is refused
  // whole rather than read up to it.
  text->resize(text->find_last_not_of('\0') + 1);
  // "ab" followed by two NULs has become "ab" here, while "a", NUL, "b" is refused. For a text of
  // NULs alone, npos + 1 wraps to 0 and an empty text is returned.
  if (text->size() > QxAgentKeyStore::kMaxTokenTextLength || text->find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

QxAgentKeyStore::QxAgentKeyStore(std::string_view phrase) : valid_(true) {
  CRC2CryptoProviderString(phrase).GetKey(slots_.key193);
}

QxAgentKeyStore::QxAgentKeyStore(const QxAgentKeyStore& other) { *this = other; }

QxAgentKeyStore& QxAgentKeyStore::operator=(const QxAgentKeyStore& other) {
  if (this == &other) return *this;
  // The other store's lock is released before this one's is taken. Holding both could deadlock two
  // threads that assign two stores to each other.
  const Slots slots = other.CopySlots();
  const CQxAutoLock lock(lock_);
  slots_ = slots;
  valid_ = other.IsValid();
  return *this;
}

int QxAgentKeyStore::SetKeys(const Update& update) {
  const CQxAutoLock lock(lock_);
  // Each result gets its own variable because a chain of || would stop at the first key stored and
  // skip the others.
  const bool stored193 = StoreKey(update.key193, slots_.key193);
  const bool stored191 = StoreKey(update.key191, slots_.key191);
  const bool stored192 = StoreKey(update.key192, slots_.key192);
  const bool stored190 = StoreKey(update.key190, slots_.key190);
  if (!stored193 && !stored191 && !stored192 && !stored190) return -1;
  // In this order, because a token call that finds the store fresh goes on without waiting for the poll.
  if (stored193 || stored192) valid_ = true;
  updateTime_ = qx::platform::UnixTime();
  return 0;
}

void QxAgentKeyStore::Touch() {
  // A store made from a phrase is valid but was never updated, so it stays stale until real keys
  // arrive.
  if (valid_ && updateTime_ != kNever) updateTime_ = qx::platform::UnixTime();
}

bool QxAgentKeyStore::IsStale() const {
  const std::int64_t updated = updateTime_;
  return updated == kNever || qx::platform::UnixTime() - updated > kFreshSeconds;
}

bool QxAgentKeyStore::EncryptToken(std::string_view text, char* out, int& length) const {
  if (text.empty()) return false;
  // A null `out` or a negative length counts as a buffer of size 0. With a key present, such a
  // call reports the size through `length`.
  const std::span<char> buffer(out, out ? std::max(length, 0) : 0);
  std::ranges::fill(buffer, '\0');
  length = 0;

  const Slots slots = CopySlots();
  const Key& key = IsKey(slots.key192) ? slots.key192 : slots.key193;
  if (!IsKey(key) || text.size() > kMaxTokenTextLength) return false;

  const std::size_t needed = CRC2CryptoProviderString::GetHmacEncryptedLength(text.size());
  if (needed > buffer.size()) {
    length = static_cast<int>(needed + 1);
    return false;
  }
  if (!CRC2CryptoProviderString(key).EncryptHmac(qx::AsBytes(text), buffer)) return false;
  length = static_cast<int>(std::string_view(out).size() + 1);
  return true;
}

std::optional<qx::SecretString> QxAgentKeyStore::DecryptToken(std::string_view token) const {
  const Slots slots = CopySlots();
  if (!IsKey(slots.key192)) return DecryptWith(slots.key193, token);
  // DecryptWith skips empty slots, so the loop need not test them. Key 193 is not tried here: once
  // key 192 arrives, a token made with key 193 no longer decrypts, unless another slot holds the
  // same key.
  for (const Key* key : {&slots.key192, &slots.key191, &slots.key190}) {
    if (auto text = DecryptWith(*key, token)) return text;
  }
  return std::nullopt;
}

void QxAgentKeyStore::Clear() {
  const CQxAutoLock lock(lock_);
  // Afterwards IsValid may still be true although EncryptToken finds no key and fails.
  slots_ = {};
}

QxAgentKeyStore::Slots QxAgentKeyStore::CopySlots() const {
  const CQxAutoLock lock(lock_);
  return slots_;
}
