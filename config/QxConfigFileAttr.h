#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Secret.h"
#include "platform/File.h"

enum class QxConfigAttrKind : std::int32_t { None = 0, Comment = 1, Blank = 2, Pair = 3 };

// One line of a configuration file. Any line may hold a secret. An operation that fails, as all do when
// memory runs out, changes nothing.
class CQxConfigFileAttr {
 public:
  CQxConfigFileAttr() = default;
  CQxConfigFileAttr(CQxConfigFileAttr&&) = default;
  CQxConfigFileAttr& operator=(CQxConfigFileAttr&&) = default;
  virtual ~CQxConfigFileAttr() = default;

  // False for a pair without a name, and for any pair once there is a name.
  bool Parse(std::string_view line) noexcept;
  // Makes the line a pair. False for an empty name, and for a second one.
  bool SetName(std::string_view text) noexcept;
  // Stores the text trimmed.
  bool SetValue(std::string_view text) noexcept;

  QxConfigAttrKind Kind() const { return kind_; }
  std::string_view Name() const { return name_; }
  // Of a comment, the whole line.
  std::string_view Value() const { return value_; }

  // The line with the system's line end. Throws when memory runs out.
  qx::SecretString Text() const;
  bool Write(qx::platform::File& file) const noexcept;

 private:
  friend class CQxConfigFile;

  // The same, for callers that must tell a lack of memory, which throws, from a refusal.
  bool ParseOrThrow(std::string_view line);
  bool SetNameOrThrow(std::string_view text);
  void SetValueOrThrow(std::string_view text);

  QxConfigAttrKind kind_ = QxConfigAttrKind::None;
  qx::SecretString name_;
  qx::SecretString value_;
  // The line as it was read, while the value is unchanged, if name="value" would not say all that it said.
  qx::SecretString verbatim_;
};
