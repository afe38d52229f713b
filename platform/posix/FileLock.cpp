#include "platform/FileLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/Mutex.h"

namespace qx::platform {
namespace {

// A descriptor that is closed in the child of a fork. A flock lasts until the last copy of its descriptor is
// gone, so a child's copy would keep the lock of a parent that has died. Record locks are not inherited, but
// are lost when any thread of the process closes any descriptor of the file.
class UnsharedDescriptor {
 public:
  UnsharedDescriptor() = default;
  UnsharedDescriptor(const UnsharedDescriptor&) = delete;
  UnsharedDescriptor& operator=(const UnsharedDescriptor&) = delete;
  ~UnsharedDescriptor() { Close(); }

  int Get() const { return descriptor_; }

  bool Open(const char* path, int access) {
    Close();
    if (!watchingForks_) return false;
    const CQxAutoLock lock(listLock_);
    descriptor_ = open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor_ < 0) return false;
    next_ = std::exchange(first_, this);
    return true;
  }

  void Close() {
    if (descriptor_ < 0) return;
    const CQxAutoLock lock(listLock_);
    UnsharedDescriptor** link = &first_;
    while (*link != this) link = &(*link)->next_;
    *link = next_;
    close(std::exchange(descriptor_, -1));
  }

 private:
  static void BeforeFork() QX_UNCHECKED_LOCKING { listLock_.Lock(); }
  static void InParent() QX_UNCHECKED_LOCKING { listLock_.Unlock(); }
  static void InChild() QX_UNCHECKED_LOCKING {
    for (; first_; first_ = first_->next_) close(std::exchange(first_->descriptor_, -1));
    listLock_.Unlock();
  }

  // Guards the list of the open ones. No other lock is taken, or waited for, under it.
  static inline Mutex listLock_;
  static inline UnsharedDescriptor* first_ QX_GUARDED_BY(listLock_) = nullptr;
  // Set up when the library is loaded, so that no fork can fall into the middle of it. The C library forgets
  // the handlers when it is unloaded.
  static inline const bool watchingForks_ = pthread_atfork(BeforeFork, InParent, InChild) == 0;

  UnsharedDescriptor* next_ = nullptr;
  int descriptor_ = -1;
};

// A flock on whichever file a path leads to at one moment.
class LockedFile {
 public:
  bool Lock(const char* path, int operation) {
    Unlock();
    // NFS grants an exclusive lock only on a descriptor that can write. Local disks ask for no more than
    // reading.
    const bool opened =
        ((operation & LOCK_EX) != 0 && file_.Open(path, O_RDWR)) || file_.Open(path, O_RDONLY);
    if (opened && TEMP_FAILURE_RETRY(flock(file_.Get(), operation)) == 0) return true;
    file_.Close();
    return false;
  }

  // Closing alone would leave the lock to a child that was spawned and has not started its program yet.
  bool Unlock() {
    const bool unlocked = file_.Get() >= 0 && flock(file_.Get(), LOCK_UN) == 0;
    file_.Close();
    return unlocked;
  }

  // Whether the path has since been given to another file, or to none.
  bool Displaced(const char* path) const {
    struct stat held {};
    struct stat named {};
    return fstat(file_.Get(), &held) != 0 || stat(path, &named) != 0 || held.st_dev != named.st_dev ||
           held.st_ino != named.st_ino;
  }

 private:
  UnsharedDescriptor file_;
};

// Locking the file itself needs no lock file, which an account that may only read could not create, and which
// one account could leave behind in a state that shuts the others out.
class AdvisoryLock final : public FileLock {
 public:
  explicit AdvisoryLock(const char* path) : path_(path) {}

  bool Acquire(bool forWrite) noexcept override {
    // Whoever held the lock while this process waited may have replaced the file.
    while (current_->Lock(path_.c_str(), forWrite ? LOCK_EX : LOCK_SH)) {
      if (!current_->Displaced(path_.c_str())) return true;
    }
    return false;
  }

  bool Release() noexcept override {
    successor_->Unlock();
    return current_->Unlock();
  }

  bool ExtendTo(const char* successor) noexcept override {
    if (!successor_->Displaced(path_.c_str())) std::swap(current_, successor_);
    return successor_->Lock(successor, LOCK_EX | LOCK_NB);
  }

 private:
  const std::string path_;
  LockedFile files_[2];
  LockedFile* current_ = &files_[0];
  LockedFile* successor_ = &files_[1];
};

}  // namespace

std::unique_ptr<FileLock> FileLock::Create(const char* /*name*/, const char* path) {
  return std::make_unique<AdvisoryLock>(path);
}

}  // namespace qx::platform
