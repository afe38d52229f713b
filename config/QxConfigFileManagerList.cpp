#include "config/QxConfigFileManagerList.h"

#include <utility>

#include "base/NoThrow.h"
#include "platform/Process.h"
#include "platform/ProcessWide.h"

namespace {

constexpr std::size_t kGrowthStep = 10;

}  // namespace

CQxConfigFileManager* CQxConfigFileManagerList::GetConfigFileManager(const char* path) noexcept {
  return qx::platform::ProcessWide<CQxConfigFileManagerList>().GetManager(path);
}

CQxConfigFileManager* CQxConfigFileManagerList::GetManager(const char* path) noexcept {
  return qx::NoThrow<CQxConfigFileManager*>(nullptr, [&]() -> CQxConfigFileManager* {
    Entry wanted{.process = qx::platform::CurrentProcessId()};
    if (!wanted.file.Set(path)) return nullptr;

    const CQxAutoLock lock(lock_);
    // The child of a fork gets managers of its own: its parent's may be locked by threads that it lacks.
    for (const Entry& entry : entries_) {
      if (entry.process == wanted.process && entry.file == wanted.file) return entry.manager.get();
    }
    wanted.manager = std::make_unique<CQxConfigFileManager>();
    if (!Grow() || !wanted.manager->Init(wanted.file)) return nullptr;
    return entries_.emplace_back(std::move(wanted)).manager.get();
  });
}

bool CQxConfigFileManagerList::Grow() {
  const auto reserve = [this]() QX_UNCHECKED_LOCKING { entries_.reserve(entries_.size() + kGrowthStep); };
  return entries_.size() < entries_.capacity() || qx::NoThrow(reserve);
}
