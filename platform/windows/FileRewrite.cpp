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

// Virus scanners and readers without the lock come and go, and stand in the way while they are there.
constexpr int kAttempts = 50;
constexpr DWORD kPauseMilliseconds = 10;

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

File OpenToWrite(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    File file(path.c_str(), File::Mode::Overwrite);
    if (file.IsOpen() || GetLastError() != ERROR_SHARING_VIOLATION || attempt == kAttempts) return file;
    Sleep(kPauseMilliseconds);
  }
}

// Renaming takes the right to delete. Without it the copy, which has the same permissions, could be neither
// renamed nor cleared away.
bool DeletionIsDenied(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(file);
  return false;
}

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

// Creating the copy may have added what its folder passes on to new files.
bool SetAccessList(const File& copy, PSECURITY_DESCRIPTOR security) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // Unless it is asked to keep it, Windows drops the mark of a list that follows changes to its folder's.
  if (GetSecurityDescriptorControl(security, &control, &revision) &&
      (control & SE_DACL_AUTO_INHERITED) != 0) {
    SetSecurityDescriptorControl(security, SE_DACL_AUTO_INHERIT_REQ, SE_DACL_AUTO_INHERIT_REQ);
  }
  return SetKernelObjectSecurity(HandleOf(copy), DACL_SECURITY_INFORMATION, security) != 0;
}

// Windows replaces no file that is open.
Replacement Rename(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Replacement::Done;
    }
    const Replacement outcome = OutcomeOf(GetLastError());
    if (outcome == Replacement::Failed || attempt == kAttempts) return outcome;
    Sleep(kPauseMilliseconds);
  }
}

}  // namespace

Replacement ReplaceWithCopy(const std::string& path, ByteSpan content, FileLock& /*lock*/) {
  // The folder alone would allow it, but a file that was made read-only is meant to stay as it is.
  File file = OpenToWrite(path);
  if (!file.Size()) return Replacement::Failed;
  auto original = Describe(HandleOf(file));
  if (!original || DeletionIsDenied(original->path)) return Replacement::Forbidden;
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

  if (!SetAccessList(copy, original->security.data())) return OutcomeOf(GetLastError());
  if (!copy.Write(content) || !copy.Flush()) return Replacement::Failed;
  copy.Close();
  return Rename(copyPath, original->path);
}

}  // namespace qx::platform
