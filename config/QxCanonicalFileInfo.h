#pragma once

#include <string>
#include <string_view>

// The one path by which a file is known, however it was spelled.
class CQxCanonicalFileInfo {
 public:
  CQxCanonicalFileInfo() = default;
  CQxCanonicalFileInfo(const CQxCanonicalFileInfo&) = default;
  CQxCanonicalFileInfo(CQxCanonicalFileInfo&&) = default;
  CQxCanonicalFileInfo& operator=(const CQxCanonicalFileInfo&) = default;
  CQxCanonicalFileInfo& operator=(CQxCanonicalFileInfo&&) = default;
  virtual ~CQxCanonicalFileInfo() = default;

  // Blanks around the path are dropped. False for a file that does not exist, and for a path that has more
  // than 259 characters as given or in its canonical form.
  bool Canonicalize(std::string_view path);
  // Canonicalize, which also makes the record valid.
  bool Set(const char* path);

  bool IsValid() const { return valid_; }
  const char* GetPath() const { return path_.c_str(); }

  // Nothing equals a record that is not valid.
  bool operator==(const CQxCanonicalFileInfo& other) const { return other.valid_ && path_ == other.path_; }

 private:
  bool valid_ = false;
  std::string path_;
};
