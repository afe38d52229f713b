#include "platform/File.h"

#include <windows.h>

#include <algorithm>

namespace qx::platform {
namespace {

constexpr char kControlZ = '\x1a';

HANDLE Open(const char* path, DWORD access, DWORD disposition) {
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Without the right to write anywhere else, the system puts every write at the end.
HANDLE OpenToAppend(const char* path) {
  return Open(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS);
}

// Emptying takes the very right that an appending handle must lack. CREATE_ALWAYS would refuse a hidden file.
bool Empty(const char* path) {
  const HANDLE file = Open(path, GENERIC_WRITE, TRUNCATE_EXISTING);
  return file == INVALID_HANDLE_VALUE ? GetLastError() == ERROR_FILE_NOT_FOUND : CloseHandle(file) != 0;
}

HANDLE Open(const char* path, File::Mode mode) {
  switch (mode) {
    case File::Mode::Read: return Open(path, GENERIC_READ, OPEN_EXISTING);
    case File::Mode::Overwrite: return Open(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    case File::Mode::Append: return OpenToAppend(path);
    case File::Mode::Truncate: return Empty(path) ? OpenToAppend(path) : INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

HANDLE HandleOf(const File& file) { return reinterpret_cast<HANDLE>(file.Native()); }

DWORD OneTransfer(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

}  // namespace

std::string_view LineEnd() { return "\r\n"; }

File::File(const char* path, Mode mode) noexcept
    : native_(reinterpret_cast<std::intptr_t>(Open(path, mode))) {}

void File::Close() {
  if (IsOpen()) CloseHandle(HandleOf(*this));
  native_ = kClosed;
}

std::optional<std::uint64_t> File::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || GetFileType(HandleOf(*this)) != FILE_TYPE_DISK || !GetFileSizeEx(HandleOf(*this), &size)) {
    return std::nullopt;
  }
  return size.QuadPart;
}

std::optional<std::size_t> File::Read(MutableByteSpan out) {
  DWORD count = 0;
  if (!ReadFile(HandleOf(*this), out.data(), OneTransfer(out.size()), &count, nullptr)) return std::nullopt;
  return count;
}

bool File::Write(ByteSpan bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    if (!WriteFile(HandleOf(*this), bytes.data(), OneTransfer(bytes.size()), &count, nullptr) || count == 0) {
      return false;
    }
    bytes = bytes.subspan(count);
  }
  return IsOpen();
}

bool File::Resize(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(HandleOf(*this), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool File::Flush() { return FlushFileBuffers(HandleOf(*this)) != 0; }

std::optional<SecretString> File::ReadText() {
  const auto bytes = ReadAll();
  if (!bytes) return std::nullopt;
  return DecodeText(*bytes);
}

SecretString DecodeText(std::string_view bytes) {
  SecretString text;
  text.reserve(bytes.size());
  for (const char c : bytes.substr(0, TextStop(bytes))) {
    if (c == '\n' && text.ends_with('\r')) text.pop_back();
    text.push_back(c);
  }
  return text;
}

std::size_t TextStop(std::string_view bytes) { return std::min(bytes.find(kControlZ), bytes.size()); }

bool RenameFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

}  // namespace qx::platform
