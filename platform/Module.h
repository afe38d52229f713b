// Shared libraries loaded at run time, and the end of the module (library or program) that holds this code.
#pragma once

#include <string_view>
#include <utility>

namespace qx::platform {

// One reference to a loaded library, or none.
class Module {
 public:
  // Only from a full path: on Windows one with a drive letter, elsewhere one that starts at the root.
  static Module Load(const char* path);
  // One of the project's own libraries, named without prefix or extension: the copy that the process already
  // has, else the one beside this module, else one in the system's library folders. The current directory is
  // never searched.
  static Module LoadCompanion(std::string_view name);
  // The module that holds this code, which cannot be unloaded while the reference lasts.
  static Module This();

  Module() = default;
  Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Module& operator=(Module other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Module();

  explicit operator bool() const { return handle_ != nullptr; }

  // Null when the library exports no such name.
  template <typename Function>
  Function* Find(const char* name) const {
    return handle_ ? reinterpret_cast<Function*>(FindFunction(name)) : nullptr;
  }

  // Forgets the reference, so that the library stays loaded for good.
  void Abandon() { handle_ = nullptr; }

 private:
  using AnyFunction = void();

  explicit Module(void* handle) : handle_(handle) {}
  AnyFunction* FindFunction(const char* name) const;

  void* handle_ = nullptr;
};

// For the destructor of a process-wide object: true when it runs because the module is being unloaded, false
// when the process is exiting. At exit other libraries may have cleaned up already, and a lock may belong to
// a thread that is gone.
bool ThisModuleIsUnloading();

// Whether such a destructor may run a foreign library's shutdown during an unload. Not on Windows, where the
// loader's lock stops every thread that the library might wait for.
bool CanCallOutWhileUnloading();

// From now on the module stays until the process ends, however often the host unloads it.
void KeepThisModuleLoaded();

}  // namespace qx::platform
