#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/File.h"

// The key=value lines of trace.conf or conapi.conf. There are no comments and no quoting: a line without "="
// or without a value is ignored, and the first occurrence of a key wins. One thread uses an object.
class QxPropertyFile {
 public:
  // The rest of a longer line counts as the next line.
  static constexpr std::size_t kMaxLineLength = 1023;

  // False when the file cannot be opened for reading.
  [[nodiscard]] bool Open(const std::string& path);
  // Reads the open file and closes it. What cannot be read holds no entries, so this is always true.
  bool Load();
  // Adds the entries of a file's text.
  void Parse(std::string_view text);

  // The texts stay valid until the map is cleared.
  const char* GetValue(std::string_view key, const char* absent = nullptr) const;
  std::size_t GetEntryCount() const { return entries_.size(); }
  // The key at `index`, which must be below the count, in key order.
  const std::string& GetEntry(std::size_t index) const;

  void Close();
  void ClearMap() { entries_.clear(); }

  // Drops blanks and control characters from both ends. Bytes from 0x80 up are text.
  static std::string_view Trim(std::string_view text);

 private:
  // Compares unsigned bytes.
  using KeyLess = std::less<>;

  void ParseLine(std::string_view line);

  std::map<std::string, std::string, KeyLess> entries_;
  qx::platform::File file_;
};
