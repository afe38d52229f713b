// Giving a file new content without putting the old at risk.
#pragma once

#include <string>

#include "base/Bytes.h"
#include "platform/FileLock.h"

namespace qx::platform {

// The new file stands beside the old one under this suffix. A writer that dies may leave it for the next to
// clear away.
inline constexpr char kReplacementSuffix[] = ".qxnew";

// Rewrites an existing text file that this account may write, whose lock the caller holds for writing and
// still holds afterwards. False leaves the old content.
//
// A finished copy, with the file's owner and permissions, takes the file's place, so that a crash leaves the
// old content or the new. Where no such copy is allowed the file is overwritten in place, which is not safe:
// a process killed within its write may leave the start of the new content followed by the rest of the old,
// one killed after it blank lines at the end, and a crash of the machine any mix of the two contents.
[[nodiscard]] bool RewriteFile(const std::string& path, ByteSpan content, FileLock& lock);

// The system's half of RewriteFile.
enum class Replacement { Done, Failed, Forbidden };
Replacement ReplaceWithCopy(const std::string& path, ByteSpan content, FileLock& lock);

}  // namespace qx::platform
