#include "platform/FileRewrite.h"

#include "platform/File.h"

namespace qx::platform {
namespace {

bool Overwrite(const std::string& path, ByteSpan content) {
  File file(path.c_str(), File::Mode::Overwrite);
  return file.Write(content) && file.Resize(content.size()) && file.Flush();
}

// Putting the old content back needs no new room on the disk, so it works where writing the new did not.
bool OverwriteOrRestore(const std::string& path, ByteSpan content) {
  const auto old = File(path.c_str(), File::Mode::Read).ReadAll();
  if (!old) return false;
  if (Overwrite(path, content)) return true;
  Overwrite(path, AsBytes(*old));
  return false;
}

}  // namespace

bool RewriteFile(const std::string& path, ByteSpan content, FileLock& lock) {
  const Replacement result = ReplaceWithCopy(path, content, lock);
  return result == Replacement::Forbidden ? OverwriteOrRestore(path, content) : result == Replacement::Done;
}

}  // namespace qx::platform
