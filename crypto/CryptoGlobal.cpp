#include "crypto/CryptoGlobal.h"

#include <new>
#include <utility>

#include "base/Secret.h"

bool CCryptoGlobal::Load() {
  if (IsLoaded()) return false;
  qx::platform::Module library = qx::platform::Module::LoadCompanion("zaviv");
  const auto beginSet = library.Find<decltype(QxGdapBeginSet)>("QxGdapBeginSet");
  const auto endSet = library.Find<decltype(QxGdapEndSet)>("QxGdapEndSet");
  if (!beginSet || !endSet || !library.Find<decltype(QxGdapGet)>("QxGdapGet")) {
    throw CCryptoExc(CryptoResult::LibraryNotLoaded);
  }

  auto* block = static_cast<CryptoSharedBlock*>(beginSet());
  if (!block) block = new (std::nothrow) CryptoSharedBlock;
  if (block) ++block->references;
  endSet(block);
  if (!block) throw CCryptoExc(CryptoResult::OutOfMemory);

  library_ = std::move(library);
  beginSet_ = beginSet;
  endSet_ = endSet;
  return true;
}

bool CCryptoGlobal::Unload() {
  CryptoSharedBlock* block = BeginSet();
  if (!block || block->references == 0) {
    EndSet();
    throw CCryptoExc(CryptoResult::LibraryNotLoaded);
  }
  if (--block->references == 0) {
    qx::Wipe(block, sizeof *block);
    delete std::exchange(block, nullptr);
  }
  EndSet(block);

  beginSet_ = nullptr;
  endSet_ = nullptr;
  library_ = {};
  return true;
}

CryptoSharedBlock* CCryptoGlobal::BeginSet() {
  RequireLoaded();
  held_ = static_cast<CryptoSharedBlock*>(beginSet_());
  return held_;
}

void CCryptoGlobal::EndSet() { EndSet(held_); }

void CCryptoGlobal::EndSet(CryptoSharedBlock* block) {
  RequireLoaded();
  held_ = block;  // for the EndSet that answers an outer BeginSet
  endSet_(block);
}

void CCryptoGlobal::RequireLoaded() const {
  if (!IsLoaded()) throw CCryptoExc(CryptoResult::NotInitialized);
}
