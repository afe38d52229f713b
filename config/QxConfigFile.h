#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "config/QxConfigFileAttr.h"

class CQxConfigFileManager;

// A configuration file in memory, line for line, so that comments and blank lines survive an update. Names
// match whatever their letter case, and the first pair of a name is the one that counts. The texts that it
// hands out last until their line changes. Running out of memory is a failure like any other.
class CQxConfigFile {
 public:
  virtual ~CQxConfigFile() = default;

  // Both append the lines up to the first NUL, and stop with false at a pair without a name. Read also keeps
  // the bytes from where the text stops (there, or where the system ends a text file) to the end.
  bool Parse(std::string_view text) noexcept;
  bool Read(qx::platform::File& file) noexcept;

  // All lines, with the system's line ends, then the bytes that Read kept. Throws when memory runs out.
  qx::SecretString Text() const;
  bool Write(qx::platform::File& file) const noexcept;

  // After false the line is still the caller's.
  bool AddAttr(std::unique_ptr<CQxConfigFileAttr>&& attr) noexcept;

  // The pairs in the order of their lines; false after the last.
  bool GetNextNameValue(std::string_view& name, std::string_view& value);
  void ResetIterator() { iterator_ = 0; }

  CQxConfigFileAttr* FindAttr(std::string_view name);
  bool GetValue(std::string_view name, std::string_view& value) const;
  // A new pair goes to the end of the file.
  bool SetValue(std::string_view name, std::string_view value) noexcept;
  bool RemoveAttr(std::string_view name);

 private:
  friend class CQxConfigFileManager;

  // The same as Parse, Read and SetValue, for callers that must tell a lack of memory, which throws, from a
  // refusal.
  bool ParseOrThrow(std::string_view text);
  bool ReadOrThrow(qx::platform::File& file);
  bool SetValueOrThrow(std::string_view name, std::string_view value);

  // Past the last slot when there is no such pair.
  std::size_t SlotOf(std::string_view name) const;

  const CQxConfigFileManager* owner_ = nullptr;
  bool openedForWriting_ = false;
  std::size_t iterator_ = 0;
  // A removed line leaves a null, so that a walk in progress keeps its place.
  std::vector<std::unique_ptr<CQxConfigFileAttr>> slots_;
  // Nobody reads them, but a rewrite of the file must not lose them.
  qx::SecretString unread_;
};
