#include "platform/FileRewrite.h"

#include <windows.h>

#include <optional>

#include "base/ScopeExit.h"
#include "platform/File.h"

namespace qx::platform {
namespace {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ENCRYPTED;
constexpr SECURITY_INFORMATION kKeptSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

constexpr int kRenameAttempts = 50;
constexpr DWORD kRenamePauseMilliseconds = 10;

// What the copy takes over from the file that it replaces.
struct Original {
  std::wstring path;  // in the letter case on the disk, and behind any link
  Bytes security;
  DWORD attributes = 0;
};

// Tells a refusal, which overwriting gets around, from trouble with the disk, which it would only make worse.
Replacement OutcomeOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_FILE_EXISTS:  // a leftover that this account may not delete
    case ERROR_INVALID_OWNER:
    case ERROR_INVALID_PRIMARY_GROUP:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NOT_SUPPORTED:  // a file system without owners or permissions
      return Replacement::Forbidden;
    default: return Replacement::Failed;
  }
}

HANDLE HandleOf(const File& file) { return reinterpret_cast<HANDLE>(file.Native()); }

std::optional<Original> Describe(HANDLE file) {
  Original original;
  original.path.resize(GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED));
  const auto room = static_cast<DWORD>(original.path.size());
  const DWORD length = GetFinalPathNameByHandleW(file, original.path.data(), room, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= room) return std::nullopt;
  original.path.resize(length);

  DWORD size = 0;
  GetKernelObjectSecurity(file, kKeptSecurity, nullptr, 0, &size);
  original.security.resize(size);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetKernelObjectSecurity(file, kKeptSecurity, original.security.data(), size, &size) ||
      !GetFileInformationByHandle(file, &information)) {
    return std::nullopt;
  }
  original.attributes = (information.dwFileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
  return original;
}

// Nobody else can open the copy while this handle is open.
File CreateCopy(const std::wstring& path, Original& original) {
  SECURITY_ATTRIBUTES security{sizeof security, original.security.data(), FALSE};
  return File::Adopt(reinterpret_cast<std::intptr_t>(CreateFileW(
      path.c_str(), GENERIC_WRITE | WRITE_DAC, 0, &security, CREATE_NEW, original.attributes, nullptr)));
}

// Windows replaces no file that is open, and virus scanners and readers without the lock come and go.
Replacement Rename(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Replacement::Done;
    }
    const Replacement outcome = OutcomeOf(GetLastError());
    if (outcome == Replacement::Failed || attempt == kRenameAttempts) return outcome;
    Sleep(kRenamePauseMilliseconds);
  }
}

}  // namespace

Replacement ReplaceWithCopy(const std::string& path, ByteSpan content, FileLock& /*lock*/) {
  // The folder alone would allow it, but a file that was made read-only is meant to stay as it is.
  File file(path.c_str(), File::Mode::Overwrite);
  if (!file.Size()) return Replacement::Failed;
  auto original = Describe(HandleOf(file));
  if (!original) return Replacement::Forbidden;
  file.Close();

  std::wstring copyPath = original->path;
  for (const char c : std::string_view(kReplacementSuffix)) copyPath.push_back(c);
  DeleteFileW(copyPath.c_str());
  File copy = CreateCopy(copyPath, *original);
  if (!copy.IsOpen()) return OutcomeOf(GetLastError());
  const ScopeExit discard([&] {
    copy.Close();
    DeleteFileW(copyPath.c_str());
  });

  // Creating the copy may have added what its folder passes on to new files.
  if (!SetKernelObjectSecurity(HandleOf(copy), DACL_SECURITY_INFORMATION, original->security.data())) {
    return OutcomeOf(GetLastError());
  }
  if (!copy.Write(content) || !copy.Flush()) return Replacement::Failed;
  copy.Close();
  return Rename(copyPath, original->path);
}

}  // namespace qx::platform
