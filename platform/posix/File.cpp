#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qx::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // before the host's umask

int FlagsFor(File::Mode mode) {
  switch (mode) {
    // Opening a pipe that nobody writes to would wait for ever. Regular files ignore the flag.
    case File::Mode::Read: return O_RDONLY | O_NONBLOCK;
    case File::Mode::Overwrite: return O_WRONLY | O_NONBLOCK;
    case File::Mode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    case File::Mode::Truncate: return O_WRONLY | O_CREAT | O_APPEND | O_TRUNC;
  }
  return O_RDONLY;
}

int Descriptor(const File& file) { return static_cast<int>(file.Native()); }

}  // namespace

std::string_view LineEnd() { return "\n"; }

File::File(const char* path, Mode mode) noexcept
    : native_(TEMP_FAILURE_RETRY(open(path, FlagsFor(mode) | O_CLOEXEC | O_NOCTTY, kNewFileMode))) {}

void File::Close() {
  if (IsOpen()) close(Descriptor(*this));
  native_ = kClosed;
}

std::optional<std::uint64_t> File::Size() const {
  struct stat status {};
  if (fstat(Descriptor(*this), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return status.st_size;
}

std::optional<std::size_t> File::Read(MutableByteSpan out) {
  const ssize_t count = TEMP_FAILURE_RETRY(read(Descriptor(*this), out.data(), out.size()));
  if (count < 0) return std::nullopt;
  return count;
}

bool File::Write(ByteSpan bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(Descriptor(*this), bytes.data(), bytes.size()));
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return IsOpen();
}

bool File::Resize(std::uint64_t size) {
  return TEMP_FAILURE_RETRY(ftruncate(Descriptor(*this), static_cast<off_t>(size))) == 0;
}

bool File::Flush() { return TEMP_FAILURE_RETRY(fsync(Descriptor(*this))) == 0; }

std::optional<SecretString> File::ReadText() { return ReadAll(); }

SecretString DecodeText(std::string_view bytes) { return SecretString(bytes); }

std::size_t TextStop(std::string_view bytes) { return bytes.size(); }

bool RenameFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool RemoveFile(const char* path) { return unlink(path) == 0; }

}  // namespace qx::platform
