#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Mutex.h"
#include "config/QxConfigFileManager.h"

// Hands out one manager for each file, and owns them all.
class CQxConfigFileManagerList {
 public:
  virtual ~CQxConfigFileManagerList() = default;

  // From the list of this process, whose managers live until the library is unloaded.
  static CQxConfigFileManager* GetConfigFileManager(const char* path) noexcept;

  // Null for a path that is null or empty or leads to no file, and when memory runs out.
  CQxConfigFileManager* GetManager(const char* path) noexcept;

 private:
  struct Entry {
    std::uint32_t process;  // that made the manager
    CQxCanonicalFileInfo file;
    std::unique_ptr<CQxConfigFileManager> manager;
  };

  // Makes room for one more entry.
  bool Grow() QX_REQUIRES(lock_);

  qx::Mutex lock_;  // no other lock is taken under it
  std::vector<Entry> entries_ QX_GUARDED_BY(lock_);
};
