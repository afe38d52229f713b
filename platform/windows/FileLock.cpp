#include "platform/FileLock.h"

#include <windows.h>

namespace qx::platform {
namespace {

class NamedSemaphore final : public FileLock {
 public:
  NamedSemaphore() = default;
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;
  ~NamedSemaphore() override {
    if (semaphore_) CloseHandle(semaphore_);
  }

  // The null DACL lets in every account, whichever of them came first and made the semaphore.
  bool Open(const char* name) {
    SECURITY_DESCRIPTOR everybody;
    if (!InitializeSecurityDescriptor(&everybody, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&everybody, TRUE, nullptr, FALSE)) {
      return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &everybody, FALSE};
    semaphore_ = CreateSemaphoreA(&attributes, 1, 1, name);
    return semaphore_ != nullptr;
  }

  bool Acquire(bool /*forWrite*/) noexcept override {
    return WaitForSingleObject(semaphore_, INFINITE) == WAIT_OBJECT_0;
  }
  bool Release() noexcept override { return ReleaseSemaphore(semaphore_, 1, nullptr) != 0; }

  // The name stands for the path, whichever file is found there.
  bool ExtendTo(const char* /*successor*/) noexcept override { return true; }

 private:
  HANDLE semaphore_ = nullptr;
};

}  // namespace

std::unique_ptr<FileLock> FileLock::Create(const char* name, const char* /*path*/) {
  auto lock = std::make_unique<NamedSemaphore>();
  if (!lock->Open(name)) return nullptr;
  return lock;
}

}  // namespace qx::platform
