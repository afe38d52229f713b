// Plain files. Nothing is buffered, and no child process inherits one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/Bytes.h"
#include "base/Secret.h"

namespace qx::platform {

// What ends a line in this system's text files.
std::string_view LineEnd();

// An open file, whose bytes pass untranslated. Others may read, write, rename and delete it meanwhile.
class File {
 public:
  enum class Mode {
    Read,
    Overwrite,  // an existing file, from its start, keeping what is not written over
    Append,     // creates a missing file; every write lands at the end, whoever else is appending
    Truncate,   // empties the file first, then as Append
  };

  File() = default;
  // IsOpen tells whether it worked.
  File(const char* path, Mode mode) noexcept;
  File(File&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}
  File& operator=(File&& other) noexcept;
  ~File() { Close(); }

  // For the platform layer: takes over, and shows, a descriptor or a handle.
  static File Adopt(std::intptr_t native);
  std::intptr_t Native() const { return native_; }

  bool IsOpen() const { return native_ != kClosed; }
  void Close();

  // Nothing for what is not a regular file.
  std::optional<std::uint64_t> Size() const;
  // The number of bytes read, which is 0 at the end; nothing after a failure.
  std::optional<std::size_t> Read(MutableByteSpan out);
  // All of the bytes, or false.
  bool Write(ByteSpan bytes);
  // Cuts the file to a size.
  bool Resize(std::uint64_t size);
  // Returns once what was written is on the disk.
  bool Flush();

  // A newly opened regular file, whole.
  std::optional<SecretString> ReadAll();
  // The same as the system reads a text file: on Windows CR LF arrives as LF, and Ctrl-Z ends the text.
  std::optional<SecretString> ReadText();

 private:
  static constexpr std::intptr_t kClosed = -1;

  std::intptr_t native_ = kClosed;
};

// What ReadText makes of a file's bytes, and how many of them it takes before the text ends.
SecretString DecodeText(std::string_view bytes);
std::size_t TextStop(std::string_view bytes);

inline std::optional<SecretString> ReadTextFile(const char* path) {
  return File(path, File::Mode::Read).ReadText();
}

// Replaces a file that already has the new name.
bool RenameFile(const char* from, const char* to);
bool RemoveFile(const char* path);

}  // namespace qx::platform
