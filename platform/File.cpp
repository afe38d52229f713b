#include "platform/File.h"

namespace qx::platform {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = std::exchange(other.native_, kClosed);
  }
  return *this;
}

File File::Adopt(std::intptr_t native) {
  File file;
  file.native_ = native;
  return file;
}

std::optional<SecretString> File::ReadAll() {
  const auto size = Size();
  if (!size) return std::nullopt;

  SecretString content(*size, '\0');
  MutableByteSpan room = AsMutableBytes(content.data(), content.size());
  while (!room.empty()) {
    const auto count = Read(room);
    if (!count) return std::nullopt;
    if (*count == 0) break;
    room = room.subspan(*count);
  }
  content.resize(content.size() - room.size());
  return content;
}

}  // namespace qx::platform
