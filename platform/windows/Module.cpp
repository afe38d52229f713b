#include "platform/Module.h"

#include <windows.h>

#include <string>

#include "base/Text.h"
#include "platform/Process.h"

namespace qx::platform {
namespace {

constexpr DWORD kLongestPath = 32768;

HMODULE ThisModule(DWORD flags) {
  static const wchar_t anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, &anchor, &module);
  return module;
}

// With its closing backslash; empty when the system does not tell.
std::wstring ThisModuleFolder() {
  std::wstring file(kLongestPath, L'\0');
  const HMODULE self = ThisModule(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
  file.resize(GetModuleFileNameW(self, file.data(), kLongestPath));
  return file.substr(0, file.rfind(L'\\') + 1);
}

bool StartsWithDrive(std::string_view path) { return !path.empty() && path.substr(1).starts_with(":\\"); }

}  // namespace

Module Module::Load(const char* path) {
  return Module(StartsWithDrive(TextOrEmpty(path)) ? LoadLibraryA(path) : nullptr);
}

Module Module::LoadCompanion(std::string_view name) {
  const std::wstring file = std::wstring(name.begin(), name.end()) + L".dll";
  HMODULE module = nullptr;
  if (GetModuleHandleExW(0, file.c_str(), &module)) return Module(module);

  if (const std::wstring folder = ThisModuleFolder(); !folder.empty()) {
    module = LoadLibraryExW((folder + file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return Module(module ? module : LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

Module Module::This() { return Module(ThisModule(0)); }

Module::~Module() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

Module::AnyFunction* Module::FindFunction(const char* name) const {
  return reinterpret_cast<AnyFunction*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool ThisModuleIsUnloading() {
  // A program's destructors run before the system starts to end the process.
  if (ThisModule(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == GetModuleHandleW(nullptr)) return false;
  return !OtherThreadsAreGone();
}

bool CanCallOutWhileUnloading() { return false; }

void KeepThisModuleLoaded() { ThisModule(GET_MODULE_HANDLE_EX_FLAG_PIN); }

}  // namespace qx::platform
