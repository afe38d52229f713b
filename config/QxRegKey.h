#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "platform/Registry.h"

// A key of the machine's registry. One that could not be opened fails every query.
class CQxRegKey {
 public:
  static constexpr std::size_t kMaxTextSize = 1024;

  // Opens the key for reading.
  explicit CQxRegKey(std::string path);
  // Opens the key below `parent` with all rights, or creates it.
  CQxRegKey(const CQxRegKey& parent, std::string path, qx::platform::RegistryDisposition& disposition);

  // A value of four bytes that is not a text.
  bool QueryDword(const char* name, std::uint32_t& value);
  // The text, or the texts up to the first empty one, in a value of at most kMaxTextSize bytes. A missing NUL
  // does no harm.
  bool QueryString(const char* name, qx::SecretString& text);
  bool QueryStrings(const char* name, std::vector<std::string>& texts);
  // Any value. `size` receives its size, also when `data` is too small for it.
  bool QueryValue(const char* name, qx::MutableByteSpan data, std::size_t& size);

  // Of the opening, or of the last query.
  qx::platform::RegistryResult LastError() const { return opened_.result; }
  const std::string& Path() const { return path_; }

 private:
  bool Query(const char* name, std::size_t limit, qx::platform::RegistryValue& value);

  std::string path_;
  qx::platform::RegistryKey::Opened opened_;
};
