#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Mutex.h"
#include "config/QxCanonicalFileInfo.h"
#include "config/StoredSecret.h"
#include "platform/FileLock.h"

class CQxConfigFile;

// Serializes the use of one configuration file among threads and processes, and keeps the shared secret in
// it. Managers come from CQxConfigFileManagerList. After Init any thread may call any operation; none throws.
class CQxConfigFileManager {
 public:
  virtual ~CQxConfigFileManager() = default;

  // Comes before any other thread sees the manager. False for a record that is not valid, and a second time.
  bool Init(const CQxCanonicalFileInfo& info) noexcept;
  // Null before Init.
  const char* GetPath() const { return path_.IsValid() ? path_.GetPath() : nullptr; }

  // Both tell, in `outOfMemory` when it is given, whether a failure was for lack of memory.
  //
  // The secret, NUL-terminated and filled up with zeros, and the time at which the server issued it.
  bool ReadSharedSecret(std::span<char, qx::kSharedSecretSize> secret, std::int64_t& time,
                        bool* outOfMemory = nullptr) noexcept;
  // Stores a secret that differs from the stored one and is newer, in the stored one's form; any other is
  // passed over with true. False, with the file as it was, also for one that would not read back the same.
  bool UpdateSharedSecret(std::string_view secret, std::int64_t time, bool& written,
                          bool* outOfMemory = nullptr) noexcept;

  // Waits, without a time limit, until nobody else holds the file. A thread that holds it already gets false,
  // and so does one that unlocks what it does not hold.
  bool Lock(bool forWrite) noexcept;
  bool Unlock() noexcept;

  // Reads the file under the lock. Opened for writing, it stays locked until this thread closes it.
  std::unique_ptr<CQxConfigFile> OpenConfigFile(bool forWrite) noexcept;
  bool WriteConfigFile(const CQxConfigFile* file) noexcept;
  // Leaves `file` alone when it is not this manager's, or not this thread's, to close.
  bool CloseConfigFile(std::unique_ptr<CQxConfigFile>& file, bool save) noexcept;

  // Decoding remembers the text's form. The other two use it, and fail (false, -1) until there is one.
  bool DecodeSecret(std::string_view text, std::span<char> out) noexcept;
  bool EncodeSecret(std::string_view secret, std::span<char> out) const noexcept;
  std::int32_t GetEncodedSecretSize(std::string_view secret) const;

  // The name under which every process on a Windows machine finds the lock of a canonical path.
  static std::string SemaphoreName(std::string_view path);

 private:
  enum class Update { Refused, NotNeeded, Made };

  bool HeldByThisThread() const;
  // The public ones, which also set `outOfMemory` when they fail for lack of memory.
  std::unique_ptr<CQxConfigFile> Open(bool forWrite, bool& outOfMemory) noexcept;
  bool Write(const CQxConfigFile* file, bool& outOfMemory) noexcept;
  bool Close(std::unique_ptr<CQxConfigFile>& file, bool save, bool& outOfMemory) noexcept;
  bool DecodeSecret(std::string_view text, std::span<char> out, bool& outOfMemory) noexcept;
  std::optional<qx::SecretString> Decode(std::string_view text);
  Update PutSecret(CQxConfigFile& file, std::string_view secret, std::int64_t time);

  // Set by Init, and constant from then on.
  CQxCanonicalFileInfo path_;
  std::unique_ptr<qx::platform::FileLock> fileLock_;

  // Held from Lock to Unlock, around the file lock. Only the crypto layer's locks are taken under the two.
  qx::Mutex threadLock_;
  std::atomic<std::uint32_t> ownerThread_{0};
  bool writeLocked_ = false;  // the owner's alone

  std::atomic<qx::SecretForm> secretForm_{};
  std::atomic<bool> secretFormKnown_{false};  // set after the form, and never cleared
};
