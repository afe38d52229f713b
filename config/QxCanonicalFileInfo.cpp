#include "config/QxCanonicalFileInfo.h"

#include <utility>

#include "base/Text.h"
#include "platform/CanonicalPath.h"

bool CQxCanonicalFileInfo::Canonicalize(std::string_view path) {
  if (path.size() > qx::platform::kMaxPathLength) return false;
  auto canonical = qx::platform::CanonicalPath(std::string(qx::Trim(path)));
  if (!canonical) return false;
  path_ = std::move(*canonical);
  return true;
}

bool CQxCanonicalFileInfo::Set(const char* path) {
  if (!path || !Canonicalize(path)) return false;
  valid_ = true;
  return true;
}
