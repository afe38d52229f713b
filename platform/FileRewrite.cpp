#include "platform/FileRewrite.h"

#include <algorithm>

#include "base/Secret.h"
#include "platform/File.h"

namespace qx::platform {
namespace {

// A single write covers all of the old text, and is on the disk before the file is cut, so that a writer that
// dies after the write leaves blank lines at the end rather than the old text's tail. The system may still
// stop a write part way, and one that dies within it leaves the new text's start before the old one's rest.
bool Overwrite(const std::string& path, ByteSpan content, std::size_t oldSize) {
  SecretBytes padded(std::max(content.size(), oldSize), '\n');
  std::ranges::copy(content, padded.begin());
  File file(path.c_str(), File::Mode::Overwrite);
  if (!file.Write(padded) || !file.Flush()) return false;
  // The new content is safe by now, and blank lines that stay are no failure to report.
  file.Resize(content.size());
  return true;
}

// This needs no new room on the disk, so it works where writing the new content did not.
void Restore(const std::string& path, ByteSpan old) {
  File file(path.c_str(), File::Mode::Overwrite);
  if (file.Write(old) && file.Resize(old.size())) file.Flush();
}

bool OverwriteOrRestore(const std::string& path, ByteSpan content) {
  const auto old = File(path.c_str(), File::Mode::Read).ReadAll();
  if (!old) return false;
  if (Overwrite(path, content, old->size())) return true;
  Restore(path, AsBytes(*old));
  return false;
}

}  // namespace

bool RewriteFile(const std::string& path, ByteSpan content, FileLock& lock) {
  const Replacement result = ReplaceWithCopy(path, content, lock);
  return result == Replacement::Forbidden ? OverwriteOrRestore(path, content) : result == Replacement::Done;
}

}  // namespace qx::platform
