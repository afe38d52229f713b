#include "logging/vozarazo/FileOutput.h"

#include <algorithm>
#include <utility>

#include "base/NoThrow.h"
#include "platform/CanonicalPath.h"

namespace qx::logging {
namespace {

using platform::File;

constexpr std::uint32_t kDefaultMaxFileSize = 10 << 20;
constexpr int kMaxFileCount = 1000;  // a request waits while they are renamed

}  // namespace

FileOutput::FileOutput(const char* path, QxLogFileMode mode, int fileCount, std::uint32_t maxFileSize)
    : mode_(mode),
      fileCount_(std::min(fileCount, kMaxFileCount)),
      maxFileSize_(maxFileSize != 0 ? maxFileSize : kDefaultMaxFileSize),
      path_(path) {}

bool FileOutput::Open() noexcept {
  const CVoZarAzoAutoCS held(lock_);
  if (file_.IsOpen()) return true;
  if (!Reopen(mode_ == QX_LOG_FILE_OVERWRITE ? File::Mode::Truncate : File::Mode::Append)) return false;
  // A roll-over must find the file again after the host has changed its working directory.
  NoThrow([&] { path_ = platform::CanonicalPath(path_).value_or(path_); });
  return true;
}

bool FileOutput::Log(const CVoZarAzoMessage& message) noexcept {
  return NoThrow(false, [&] {
    const std::string line = std::string(message.GetText(), message.GetLength()).append(platform::LineEnd());
    const CVoZarAzoAutoCS held(lock_);
    if (!file_.IsOpen()) return false;
    if (mode_ == QX_LOG_FILE_ROLLOVER) MakeRoomFor(line.size());
    return file_.Write(AsBytes(line));
  });
}

void FileOutput::Close() noexcept {
  const CVoZarAzoAutoCS held(lock_);
  file_.Close();
}

// After a failure, as when the host has dropped its privileges, the file that is open stays in use.
bool FileOutput::Reopen(File::Mode mode) {
  File file(path_.c_str(), mode);
  if (!file.IsOpen()) return false;
  file_ = std::move(file);
  return true;
}

bool FileOutput::HasRoomFor(std::size_t bytes) const {
  const std::uint64_t size = file_.Size().value_or(0);
  return size == 0 || size + bytes <= maxFileSize_;
}

void FileOutput::MakeRoomFor(std::size_t bytes) {
  if (HasRoomFor(bytes)) return;
  // Another process may have rolled over already, and the full file be no longer the current one.
  if (Reopen(File::Mode::Append) && !HasRoomFor(bytes)) RollOver();
}

void FileOutput::RollOver() {
  if (fileCount_ == 1) {
    Reopen(File::Mode::Truncate);
    return;
  }
  // The current file moves first: when it cannot, every further line would otherwise push out an older file.
  if (!platform::RenameFile(path_.c_str(), Generation(0).c_str())) return;
  for (int age = fileCount_ - 1; age > 0; --age) {
    platform::RenameFile(Generation(age - 1).c_str(), Generation(age).c_str());
  }
  Reopen(File::Mode::Append);
}

std::string FileOutput::Generation(int age) const { return path_ + '.' + std::to_string(age); }

}  // namespace qx::logging
