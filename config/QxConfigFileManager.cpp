#include "config/QxConfigFileManager.h"

#include <array>
#include <bit>
#include <utility>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "config/QxConfigFile.h"
#include "crypto/Digest.h"
#include "platform/FileRewrite.h"
#include "platform/Process.h"

namespace {

constexpr std::string_view kSecretKey = "sharedsecret";
constexpr std::string_view kTimeKey = "sharedsecrettime";

// Empty when the key is absent.
std::string_view ValueOf(const CQxConfigFile& file, std::string_view key) {
  std::string_view value;
  file.GetValue(key, value);
  return value;
}

std::int64_t SecretTimeOf(const CQxConfigFile& file) { return qx::ParseDecimal(ValueOf(file, kTimeKey)); }

// Whether a later reader of the file, given this stored text, arrives at the secret.
bool ReadsBackAs(std::string_view stored, std::string_view secret) {
  // What ends a value, a line or (on Windows) the file.
  using std::string_view_literals::operator""sv;
  constexpr std::string_view kTerminators = "\"\r\n\x1a\0"sv;

  if (stored.size() >= qx::kSharedSecretSize ||
      stored.find_first_of(kTerminators) != std::string_view::npos) {
    return false;
  }
  const auto decoded = qx::DecodeStoredSecret(qx::Trim(stored));
  return decoded && *decoded == secret;
}

// Leaves zeros in `out` when there is no text or it does not fit.
bool Deliver(const std::optional<qx::SecretString>& text, std::span<char> out) {
  qx::Wipe(out.data(), out.size());
  return text && qx::CopyWhole(out, *text);
}

}  // namespace

std::string CQxConfigFileManager::SemaphoreName(std::string_view path) {
  static_assert(std::endian::native == std::endian::little);
  const std::array<std::uint8_t, qx::kMd5Size>& digest = qx::Md5({qx::AsBytes(path)});
  const auto words = std::bit_cast<std::array<std::uint32_t, 4>>(digest);
  return qx::Format("Global\\QXCF:%x-%x-%x-%x", words[0], words[1], words[2], words[3]);
}

bool CQxConfigFileManager::Init(const CQxCanonicalFileInfo& info) noexcept {
  return qx::NoThrow(false, [&] {
    if (!info.IsValid() || path_.IsValid()) return false;
    CQxCanonicalFileInfo path = info;
    fileLock_ = qx::platform::FileLock::Create(SemaphoreName(path.GetPath()).c_str(), path.GetPath());
    if (fileLock_) path_ = std::move(path);
    return path_.IsValid();
  });
}

bool CQxConfigFileManager::HeldByThisThread() const {
  return ownerThread_ == qx::platform::CurrentThreadId();
}

bool CQxConfigFileManager::Lock(bool forWrite) noexcept QX_UNCHECKED_LOCKING {
  if (HeldByThisThread()) return false;
  threadLock_.Lock();
  if (!fileLock_ || !fileLock_->Acquire(forWrite)) {
    threadLock_.Unlock();
    return false;
  }
  ownerThread_ = qx::platform::CurrentThreadId();
  writeLocked_ = forWrite;
  return true;
}

// The other threads are let in even when the system's lock reports a failure.
bool CQxConfigFileManager::Unlock() noexcept QX_UNCHECKED_LOCKING {
  if (!HeldByThisThread()) return false;
  const bool released = fileLock_->Release();
  writeLocked_ = false;
  ownerThread_ = 0;
  threadLock_.Unlock();
  return released;
}

std::unique_ptr<CQxConfigFile> CQxConfigFileManager::OpenConfigFile(bool forWrite) noexcept {
  bool outOfMemory = false;
  return Open(forWrite, outOfMemory);
}

bool CQxConfigFileManager::WriteConfigFile(const CQxConfigFile* file) noexcept {
  bool outOfMemory = false;
  return Write(file, outOfMemory);
}

bool CQxConfigFileManager::CloseConfigFile(std::unique_ptr<CQxConfigFile>& file, bool save) noexcept {
  bool outOfMemory = false;
  return Close(file, save, outOfMemory);
}

std::unique_ptr<CQxConfigFile> CQxConfigFileManager::Open(bool forWrite, bool& outOfMemory) noexcept {
  auto file = qx::NoThrow(std::unique_ptr<CQxConfigFile>(), outOfMemory,
                          [] { return std::make_unique<CQxConfigFile>(); });
  if (!file || !Lock(forWrite)) return nullptr;

  qx::platform::File source(GetPath(), qx::platform::File::Mode::Read);
  const bool read = qx::NoThrow(false, outOfMemory, [&] { return file->ReadOrThrow(source); });
  // On Windows the next holder could not replace a file that is still open.
  source.Close();
  if (!read || !forWrite) Unlock();
  if (!read) return nullptr;

  file->owner_ = this;
  file->openedForWriting_ = forWrite;
  return file;
}

bool CQxConfigFileManager::Write(const CQxConfigFile* file, bool& outOfMemory) noexcept {
  if (!file || !file->openedForWriting_ || !HeldByThisThread() || !writeLocked_) return false;
  return qx::NoThrow(false, outOfMemory, [&] {
    return qx::platform::RewriteFile(GetPath(), qx::AsBytes(file->Text()), *fileLock_);
  });
}

bool CQxConfigFileManager::Close(std::unique_ptr<CQxConfigFile>& file, bool save,
                                 bool& outOfMemory) noexcept {
  if (!file || file->owner_ != this) return false;
  bool done = true;
  if (file->openedForWriting_) {
    if (!HeldByThisThread()) return false;
    const bool saved = !save || Write(file.get(), outOfMemory);
    done = Unlock() && saved;
  }
  file.reset();
  return done;
}

bool CQxConfigFileManager::ReadSharedSecret(std::span<char, qx::kSharedSecretSize> secret, std::int64_t& time,
                                            bool* outOfMemory) noexcept {
  bool shortOfMemory = false;
  const bool read = [&] {
    const auto file = Open(false, shortOfMemory);
    if (!file) return false;
    const std::string_view stored = ValueOf(*file, kSecretKey);
    if (stored.empty() || !DecodeSecret(stored, secret, shortOfMemory)) return false;
    time = SecretTimeOf(*file);
    return true;
  }();
  if (outOfMemory) *outOfMemory = !read && shortOfMemory;
  return read;
}

bool CQxConfigFileManager::UpdateSharedSecret(std::string_view secret, std::int64_t time, bool& written,
                                              bool* outOfMemory) noexcept {
  bool shortOfMemory = false;
  const bool updated = [&] {
    if (secret.empty()) return false;
    auto file = Open(true, shortOfMemory);
    if (!file) return false;

    const Update update =
        qx::NoThrow(Update::Refused, shortOfMemory, [&] { return PutSecret(*file, secret, time); });
    const bool closed = Close(file, update == Update::Made, shortOfMemory);
    written = closed && update == Update::Made;
    return closed && update != Update::Refused;
  }();
  if (outOfMemory) *outOfMemory = !updated && shortOfMemory;
  return updated;
}

CQxConfigFileManager::Update CQxConfigFileManager::PutSecret(CQxConfigFile& file, std::string_view secret,
                                                             std::int64_t time) {
  const std::string_view stored = ValueOf(file, kSecretKey);
  if (!stored.empty()) {
    const auto current = Decode(stored);
    if (!current) return Update::Refused;
    if (*current == secret || time <= SecretTimeOf(file)) return Update::NotNeeded;
  }
  if (!secretFormKnown_) return Update::Refused;

  // The text at hand decides, since a reader may meanwhile have decoded one from an older file.
  const auto text =
      qx::EncodeStoredSecret(stored.empty() ? secretForm_.load() : qx::FormOfStoredSecret(stored), secret);
  const bool set = text && ReadsBackAs(*text, secret) && file.SetValueOrThrow(kSecretKey, *text) &&
                   file.SetValueOrThrow(kTimeKey, std::to_string(static_cast<std::int32_t>(time)));
  return set ? Update::Made : Update::Refused;
}

std::optional<qx::SecretString> CQxConfigFileManager::Decode(std::string_view text) {
  secretForm_ = qx::FormOfStoredSecret(text);
  secretFormKnown_ = true;
  return qx::DecodeStoredSecret(text);
}

bool CQxConfigFileManager::DecodeSecret(std::string_view text, std::span<char> out) noexcept {
  bool outOfMemory = false;
  return DecodeSecret(text, out, outOfMemory);
}

bool CQxConfigFileManager::DecodeSecret(std::string_view text, std::span<char> out,
                                        bool& outOfMemory) noexcept {
  return text.size() < out.size() &&
         qx::NoThrow(false, outOfMemory, [&] { return Deliver(Decode(text), out); });
}

bool CQxConfigFileManager::EncodeSecret(std::string_view secret, std::span<char> out) const noexcept {
  const std::int32_t size = GetEncodedSecretSize(secret);
  if (size < 0 || static_cast<std::size_t>(size) > out.size()) return false;
  return qx::NoThrow(false, [&] { return Deliver(qx::EncodeStoredSecret(secretForm_, secret), out); });
}

std::int32_t CQxConfigFileManager::GetEncodedSecretSize(std::string_view secret) const {
  if (!secretFormKnown_) return -1;
  const std::size_t size = qx::StoredSecretSize(secretForm_, secret.size());
  return std::in_range<std::int32_t>(size) ? static_cast<std::int32_t>(size) : -1;
}
