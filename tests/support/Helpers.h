// Small things that many tests need.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace qx::test {

// Blanks between the digits are passed over.
Bytes FromHex(std::string_view digits);
std::string ToHex(ByteSpan bytes);

// Waits for something that another thread or process is about to do. False when it has not come after a time
// that only a fault can explain.
[[nodiscard]] bool Eventually(const std::function<bool()>& done);

// Runs body(0) to body(count - 1) on as many threads, started together, and waits for them.
void RunOnThreads(int count, const std::function<void(int)>& body);

// Byte for byte, without any translation of line ends. A missing file reads as empty.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view content);

// The lines of a text, without their LF or CR LF.
std::vector<std::string> Lines(std::string_view text);

// A new folder that is removed with all it holds.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  std::string Path() const { return path_.string(); }
  std::string Path(std::string_view name) const;
  // Creates the file, and the folders that lead to it. Returns its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// Sets an environment variable, or removes it, for a scope. Child processes inherit it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace qx::test
