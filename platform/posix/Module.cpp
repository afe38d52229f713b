#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/ScopeExit.h"

namespace qx::platform {
namespace {

constexpr int kLoadMode = RTLD_NOW | RTLD_LOCAL;

std::atomic<bool> unloading{false};

// dlclose runs this before the module's static destructors, whereas exit runs it after them.
__attribute__((destructor)) void NoteUnloading() { unloading = true; }

bool IsAbsolute(std::string_view path) { return path.starts_with('/'); }

// As the loader knows it, which is empty for the program itself.
const char* ThisModuleName() {
  Dl_info info;
  link_map* map = nullptr;
  return dladdr1(&unloading, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ? map->l_name : "";
}

void* ReferToThisModule(int extraMode) {
  const char* name = ThisModuleName();
  return dlopen(*name ? name : nullptr, RTLD_LAZY | RTLD_NOLOAD | extraMode);
}

// Empty when the kernel does not tell.
std::string FileMappedAt(std::uintptr_t address) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return {};
  char* line = nullptr;
  const ScopeExit release([&] {
    std::free(line);
    std::fclose(maps);
  });
  for (std::size_t capacity = 0; getline(&line, &capacity, maps) > 0;) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR, &from, &to) != 2) continue;
    if (address < from || address >= to) continue;
    const std::string_view text = line;
    return std::string(text.substr(std::min(text.find('/'), text.size())));
  }
  return {};
}

// A relative name meant something only in the directory that was current when the module was loaded.
std::string ThisModuleFolder() {
  std::string file = ThisModuleName();
  if (!IsAbsolute(file)) file = FileMappedAt(reinterpret_cast<std::uintptr_t>(&NoteUnloading));
  return file.substr(0, file.rfind('/'));
}

// Where the loader would look on this module's behalf, apart from its cache.
std::vector<std::string> LoaderSearchPath() {
  void* self = ReferToThisModule(0);
  if (!self) return {};
  const ScopeExit release([&] { dlclose(self); });

  Dl_serinfo sizes;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &sizes) != 0) return {};
  std::vector<Dl_serinfo> answer(sizes.dls_size / sizeof(Dl_serinfo) + 1);
  answer[0].dls_size = sizes.dls_size;
  answer[0].dls_cnt = sizes.dls_cnt;
  if (dlinfo(self, RTLD_DI_SERINFO, answer.data()) != 0) return {};

  std::vector<std::string> folders;
  for (const Dl_serpath& entry : std::span(&answer[0].dls_serpath[0], sizes.dls_cnt)) {
    folders.emplace_back(entry.dls_name);
  }
  return folders;
}

}  // namespace

Module Module::Load(const char* path) {
  return Module(path && IsAbsolute(path) ? dlopen(path, kLoadMode) : nullptr);
}

Module Module::LoadCompanion(std::string_view name) {
  const std::string file = "lib" + std::string(name) + ".so." QX_LIBRARY_ABI_VERSION;
  if (Module loaded{dlopen(file.c_str(), kLoadMode | RTLD_NOLOAD)}) return loaded;

  const auto loadFrom = [&](const std::string& folder) {
    return IsAbsolute(folder) ? Load((folder + '/' + file).c_str()) : Module();
  };
  if (Module beside = loadFrom(ThisModuleFolder())) return beside;

  // Only the loader's own search reads its cache, but that takes an empty or relative entry to mean the
  // current directory.
  const std::vector<std::string> folders = LoaderSearchPath();
  if (!folders.empty() && std::ranges::all_of(folders, IsAbsolute)) {
    return Module(dlopen(file.c_str(), kLoadMode));
  }
  for (const std::string& folder : folders) {
    if (Module found = loadFrom(folder)) return found;
  }
  return {};
}

Module Module::This() { return Module(ReferToThisModule(0)); }

Module::~Module() {
  if (handle_) dlclose(handle_);
}

Module::AnyFunction* Module::FindFunction(const char* name) const {
  return reinterpret_cast<AnyFunction*>(dlsym(handle_, name));
}

bool ThisModuleIsUnloading() { return unloading; }

bool CanCallOutWhileUnloading() { return true; }

void KeepThisModuleLoaded() { ReferToThisModule(RTLD_NODELETE); }

}  // namespace qx::platform
