#include "platform/FileRewrite.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "base/ScopeExit.h"
#include "platform/File.h"

namespace qx::platform {
namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kSecurityLabel[] = "security.selinux";

// Tells a refusal, which overwriting gets around, from trouble with the disk, which it would only make worse.
Replacement OutcomeOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:         // a file mounted into a read-only folder
    case EBUSY:         // a file that is a mount point
    case EEXIST:        // another account's leftover, in a sticky folder
    case EINVAL:        // an owner that this user namespace cannot name
    case ENOTSUP:       // a file system without owners or permissions
    case ENAMETOOLONG:  // no room for the suffix
      return Replacement::Forbidden;
    default: return Replacement::Failed;
  }
}

// Where the original has none, the copy loses what it inherited from its folder.
bool CopyAttribute(int original, int copy, const char* name) {
  Bytes value(XATTR_SIZE_MAX);
  const ssize_t size = fgetxattr(original, name, value.data(), value.size());
  if (size >= 0) return fsetxattr(copy, name, value.data(), size, 0) == 0;
  return errno == ENOTSUP || (errno == ENODATA && (fremovexattr(copy, name) == 0 || errno == ENODATA));
}

// The copy starts without any permission and gets them last, so it is never more open than the original.
bool CopyProtection(const File& originalFile, const File& copyFile) {
  const int original = static_cast<int>(originalFile.Native());
  const int copy = static_cast<int>(copyFile.Native());
  struct stat status {};
  if (fstat(original, &status) != 0 || fchown(copy, status.st_uid, status.st_gid) != 0) return false;
  // A policy that forbids relabelling has given the copy the label it wants for this folder.
  CopyAttribute(original, copy, kSecurityLabel);
  return CopyAttribute(original, copy, kAccessList) && fchmod(copy, status.st_mode & ALLPERMS) == 0;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1) + "."; }

}  // namespace

Replacement ReplaceWithCopy(const std::string& path, ByteSpan content, FileLock& lock) {
  // The folder alone would allow it, but a file that was made read-only is meant to stay as it is.
  const File original(path.c_str(), File::Mode::Overwrite);
  if (!original.Size()) return Replacement::Failed;

  const std::string folder = FolderOf(path);
  const std::string copyPath = path + kReplacementSuffix;
  RemoveFile(copyPath.c_str());
  File copy =
      File::Adopt(TEMP_FAILURE_RETRY(open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0)));
  if (!copy.IsOpen()) return OutcomeOf(errno);
  ScopeExit discard([&] { RemoveFile(copyPath.c_str()); });

  if (!CopyProtection(original, copy)) return OutcomeOf(errno);
  if (!copy.Write(content) || !copy.Flush() || !lock.ExtendTo(copyPath.c_str())) return Replacement::Failed;
  if (!RenameFile(copyPath.c_str(), path.c_str())) return OutcomeOf(errno);
  discard.Dismiss();

  // Everybody sees the new content by now, so a folder that cannot be flushed is no failure to report.
  File(folder.c_str(), File::Mode::Read).Flush();
  return Replacement::Done;
}

}  // namespace qx::platform
