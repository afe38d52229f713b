#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Bytes.h"
#include "base/Mutex.h"
#include "base/Secret.h"
#include "crypto/RC2CryptoProviderString.h"

// A handle's four agent keys, named after the attributes that bring them, and the cipher of its
// single-sign-on tokens. Key 192 encrypts, and 192, 191 and 190 are tried in turn to decrypt; without key
// 192, key 193 does both alone. Any thread may call any member.
class QxAgentKeyStore {
 public:
  static constexpr std::size_t kKeySize = CRC2CryptoProviderString::kKeySize;
  static constexpr std::size_t kMaxTokenTextLength = 4095;

  // The keys of one reply. Those that are no keys, the empty ones included, leave their slots as they are.
  struct Update {
    qx::ByteSpan key193;
    qx::ByteSpan key191;
    qx::ByteSpan key192;
    qx::ByteSpan key190;
  };

  QxAgentKeyStore() = default;
  // With the phrase's key as key 193: valid, but stale.
  explicit QxAgentKeyStore(std::string_view phrase);
  // Both copy the keys and the validity, not the update time.
  QxAgentKeyStore(const QxAgentKeyStore& other);
  QxAgentKeyStore& operator=(const QxAgentKeyStore& other);
  ~QxAgentKeyStore() = default;

  // For a store made with new that has no scoped owner.
  void DeletingDestructor() { delete this; }

  // A key is the first 24 of at least as many bytes, and does not start with 0.
  static bool IsKey(qx::ByteSpan bytes) { return bytes.size() >= kKeySize && bytes[0] != 0; }

  // Stores the keys in one step and makes the store fresh; returns 0, or -1 when there was no key. Use this
  // for a reply: were its keys stored one by one, a token call in between would find the store fresh but half
  // filled.
  int SetKeys(const Update& update) QX_EXCLUDES(lock_);
  int SetKey193(qx::ByteSpan key) { return SetKeys({.key193 = key}); }
  int SetKey191(qx::ByteSpan key) { return SetKeys({.key191 = key}); }
  int SetKey192(qx::ByteSpan key) { return SetKeys({.key192 = key}); }
  int SetKey190(qx::ByteSpan key) { return SetKeys({.key190 = key}); }

  // Whether key 193 or key 192 was ever stored.
  bool IsValid() const { return valid_; }
  // Makes a valid store fresh again, unless it was never updated.
  void Touch();
  // Never updated, or more than 30 seconds ago.
  bool IsStale() const;

  // `length` is the size of `out`, and becomes the token's with its NUL. When that size is too small it
  // becomes one more than is needed, and after other failures 0; an empty text touches nothing.
  bool EncryptToken(std::string_view text, char* out, int& length) const QX_EXCLUDES(lock_);
  // Throws when memory runs out.
  std::optional<qx::SecretString> DecryptToken(std::string_view token) const QX_EXCLUDES(lock_);

  // Empties the slots, and leaves the validity and the update time.
  void Clear() QX_EXCLUDES(lock_);

 private:
  using Key = CRC2CryptoProviderString::Key;
  struct Slots {
    Key key193;
    Key key191;
    Key key192;
    Key key190;
  };

  static constexpr std::int64_t kNever = 0;

  Slots CopySlots() const QX_EXCLUDES(lock_);

  // Comes after the handle's key-refresh lock. It is held only to copy keys in or out, never for cipher work.
  mutable qx::Mutex lock_;
  Slots slots_ QX_GUARDED_BY(lock_);
  std::atomic<bool> valid_ = false;
  std::atomic<std::int64_t> updateTime_ = kNever;  // seconds since 1970
};
